// What a run says of its journals: limits from the environment that are
// not taken, and the summary of an undo that reverted nothing.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "zarn_run.h"

namespace {

const char* const KEEP_WARNING = " is not a number from 1 to 1000000; 20 journals are kept\n";
const char* const SIZE_WARNING = " is not a number from 1 to 1099511627776; 256 MiB of journals are kept\n";

bool EndsWith(const std::string& text, const std::string& end)
{
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

}  // namespace

// Only plain decimal digits in range are taken; any other value that is
// not empty is said once, on standard error, and the default holds.
TEST(JournalLimits, AValueNotTakenIsSaidAndTheDefaultHolds)
{
    struct Row {
        const char* name;
        const char* value;
        bool taken;   // an empty value is neither taken nor said
    };
    static const Row rows[] = {
        // Numbers out of range, and what is not a plain number.
        {"ZARN_JOURNAL_KEEP", "0", false},
        {"ZARN_JOURNAL_KEEP", "-1", false},
        {"ZARN_JOURNAL_KEEP", "abc", false},
        {"ZARN_JOURNAL_KEEP", "3x", false},
        {"ZARN_JOURNAL_KEEP", "2.5", false},
        {"ZARN_JOURNAL_KEEP", " 3", false},
        {"ZARN_JOURNAL_KEEP", "1000001", false},
        {"ZARN_JOURNAL_SIZE", "0", false},
        {"ZARN_JOURNAL_SIZE", " 3", false},
        {"ZARN_JOURNAL_SIZE", "1099511627777", false},
        {"ZARN_JOURNAL_SIZE", "99999999999999999999999", false},
        // Taken, and the empty value, without a word.
        {"ZARN_JOURNAL_KEEP", "3", true},
        {"ZARN_JOURNAL_SIZE", "1", true},
        {"ZARN_JOURNAL_KEEP", "", true},
    };
    for (const Row& row : rows) {
        const std::string what = std::string(row.name) + "='" + row.value + "'";
        ScratchDir dir, state;
        RunOptions opts = InFolder(dir.path(), state.path());
        opts.env.push_back({row.name, row.value});
        const bool said = row.value[0] && !row.taken;
        const std::string warning = said ? std::string("zarn: ") + row.name + "=" + row.value +
                                               (std::string(row.name) == "ZARN_JOURNAL_KEEP" ? KEEP_WARNING : SIZE_WARNING)
                                         : "";
        // Four runs, each with a journal: three are kept at "3", all four
        // at the default.
        for (int i = 0; i < 4; i++) {
            const std::string name = "F" + std::to_string(i) + ".TXT";
            dir.Make(name);
            RunResult r = RunZarnBinary({"-qq", "-l", name}, opts);
            ASSERT_EQ(r.status, 0) << what << r.err;
            EXPECT_EQ(r.err, warning) << what;
        }
        const bool three = row.taken && std::string(row.value) == "3";
        EXPECT_EQ(state.List("zarn").size(), three ? 3u : 4u) << what;
        // An undo keeps a journal as well; a check or a run without a
        // journal has no use for the limits and says nothing.
        RunResult undo = RunZarnBinary({"-qq", "--undo"}, opts);
        EXPECT_EQ(undo.err, warning) << what;
        dir.Make("G.TXT");
        EXPECT_EQ(RunZarnBinary({"-qq", "-c", "-l", "*"}, opts).err, "") << what;
        EXPECT_EQ(RunZarnBinary({"-qq", "--no-journal", "-l", "*"}, opts).err, "") << what;
    }
}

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
