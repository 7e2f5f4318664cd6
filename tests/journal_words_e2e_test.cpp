// What a run says of its journals: the summary of an undo that reverted
// nothing.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "zarn_run.h"

namespace {

bool EndsWith(const std::string& text, const std::string& end)
{
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

}  // namespace

// An undo that reverted nothing says so in the words of its check: a
// count of 0, not the "No conversions!" of a run.
TEST(UndoSummary, NothingRevertedIsACountOfNone)
{
    ScratchDir dir, state;
    const RunOptions opts = InFolder(dir.path(), state.path());
    dir.Make("GONE");
    ASSERT_EQ(RunZarnBinary({"-qq", "-l", "*"}, opts).status, 0);
    ASSERT_EQ(unlink((dir.path() + "/gone").c_str()), 0);
    const std::string tail = "\a Unable to change 1 name(s)!\n";
    RunResult check = RunZarnBinary({"-c", "--undo"}, opts);
    RunResult real = RunZarnBinary({"--undo"}, opts);
    for (const auto& [r, summary] : {std::pair{&check, "\n TOTAL 0 name(s) can be reverted. (check/debug mode)\n"},
                                     std::pair{&real, "\n TOTAL 0 name(s) have been reverted.\n"}}) {
        EXPECT_EQ(r->status, 0) << r->err;
        EXPECT_TRUE(EndsWith(r->out, summary + tail)) << r->out;
    }
    // A run's own summary is unchanged.
    RunResult none = RunZarnBinary({"-l", "NOTHING*"}, opts);
    EXPECT_TRUE(EndsWith(none.out, " No conversions!\n")) << none.out;
}
