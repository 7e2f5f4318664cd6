// A run killed between making its journal and writing the journal's first
// record leaves a blank file (nothing, or the zeros of a grown file).  It
// records no step: undo passes over it to the run before, and the next
// real run removes it without a word.
#include <gtest/gtest.h>

#include <string>

#include "zarn_run.h"

TEST(JournalBlank, AKilledStartLeavesNothingInTheWay)
{
    ScratchDir tree, state;
    RunOptions opts = InFolder(tree.path(), state.path());
    tree.Make("ABC.TXT", "a");
    ASSERT_EQ(RunZarnBinary({"-qq", "*"}, opts).status, 0);
    ASSERT_EQ(state.List("zarn"), std::vector<std::string>{"0000000001.journal"});
    state.Make("zarn/0000000002.journal", "");
    state.Make("zarn/0000000003.journal", std::string(4096, '\0'));

    RunResult check = RunZarnBinary({"-c", "--undo"}, opts);
    EXPECT_EQ(check.status, 0) << check.err;
    EXPECT_NE(check.out.find("0000000001.journal"), std::string::npos) << check.out;

    // A run that changes nothing still clears them, and says nothing.
    RunResult other = RunZarnBinary({"-qq", "NOTHING"}, opts);
    EXPECT_EQ(other.err, "");
    EXPECT_EQ(state.List("zarn"), std::vector<std::string>{"0000000001.journal"});

    RunResult undo = RunZarnBinary({"-qq", "--undo"}, opts);
    EXPECT_EQ(undo.status, 0) << undo.err;
    EXPECT_EQ(tree.List(""), std::vector<std::string>{"ABC.TXT"});
}
