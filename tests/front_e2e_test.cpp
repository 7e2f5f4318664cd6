// End-to-end runs of the front end: help screen and pager, option variable,
// banner, summary and exit status.
#include <gtest/gtest.h>

#include <fstream>
#include <sys/xattr.h>
#include <sstream>
#include <string>
#include <vector>

#include "front/help.h"
#include "zarn_run.h"

namespace {

// The full help screen of a copy run as /opt/tools/LOWER.EXE.
const char* const LOWER_ARGV0 = "/opt/tools/LOWER.EXE";

// Reads in binary so that the comparison is byte for byte. A file that cannot be opened gives an
// empty string, which then shows up as a mismatch against the expected help text.
std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string FullHelp() { return ReadFile(ZARN_SOURCE_DIR "/tests/data/help_full_lower.txt"); }

// The short screen is the full one up to the end of the options block.
std::string ShortHelp()
{
    std::string full = FullHelp();
    const std::string lastLine = "@filelist).\n";
    size_t end = full.find(lastLine);
    EXPECT_NE(end, std::string::npos);
    // Adding the marker's length keeps that last line, with its newline, in the short screen.
    return full.substr(0, end + lastLine.size());
}

std::string Banner(const std::string& name)
{
    return "\n" + name + "  " + VERSION_TEXT + " - Case Converter for Dir/File Names - " + RELEASE_TEXT + "\n";
}

// Start of the message for a command line error, which goes with exit status 1. Tests append the
// detail: the unknown switch's letter, as in "z", or "No target names!".
const std::string CODE1 = "\n**ERROR 1 - COMMAND/SWITCH (-? for help): ";

TEST(HelpScreen, NoWordsGiveTheShortScreenOnly)
{
    RunOptions opts;
    opts.argv0 = LOWER_ARGV0;
    // This pager swallows its input, so the screen can reach standard output only if no pager was
    // used.
    opts.env = {{"PAGER", "cat >/dev/null"}};
    RunResult r = RunZarnBinary({}, opts);
    EXPECT_EQ(r.out, ShortHelp());
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
}

TEST(HelpScreen, HelpSwitchesWithoutPagerShowTheFullScreen)
{
    const std::vector<std::vector<std::string>> runs = {
        {"-?"}, {"-h"}, {"-?-"}, {"-h-"},
        // words after the switch are never read
        {"-r", "-?x", "-z"},
    };
    for (const auto& args : runs) {
        RunOptions opts;
        opts.argv0 = LOWER_ARGV0;
        RunResult r = RunZarnBinary(args, opts);
        EXPECT_EQ(r.out, FullHelp()) << args[0];
        // A request for the full help writes a single newline to standard error, even without a
        // pager; the short screen above writes nothing there.
        EXPECT_EQ(r.err, "\n") << args[0];
        EXPECT_EQ(r.status, 0) << args[0];
    }
}

TEST(HelpScreen, PagerReceivesTheScreen)
{
    // A command line for the shell, and plain words started directly.
    for (const char* pager : {"cat >", "cp /dev/stdin "}) {
        ScratchDir dir;
        std::string seen = dir.path() + "/seen";
        RunOptions opts;
        opts.argv0 = LOWER_ARGV0;
        // The first value becomes "cat >" plus the path and needs a shell for the redirection; the
        // second is a program with two plain arguments.
        opts.env = {{"PAGER", pager + seen}};
        RunResult r = RunZarnBinary({"-h"}, opts);
        EXPECT_EQ(r.out, "") << pager;
        EXPECT_EQ(r.err, "\n") << pager;
        EXPECT_EQ(r.status, 0) << pager;
        // Reading the file right after the run relies on the program waiting for its pager before
        // it exits.
        EXPECT_EQ(ReadFile(seen), FullHelp()) << pager;
    }
}

TEST(HelpScreen, PagerThatCannotStartLeavesTheScreenOnStandardOutput)
{
    ScratchDir dir;
    // This file exists but cannot be executed, which gives a different reason from a name that is
    // not found. The directory itself serves as a second such case.
    dir.Make("plain.txt", "not a program\n");
    const struct {
        std::string pager;
        const char* reason;
    } rows[] = {
        {"nonexistentpager", "No such file or directory"},
        {"nonexistentpager -R +G", "No such file or directory"},
        {dir.path() + "/plain.txt", "Permission denied"},
        {dir.path(), "Permission denied"},
    };
    for (const auto& row : rows) {
        RunOptions opts;
        opts.argv0 = LOWER_ARGV0;
        opts.env = {{"PAGER", row.pager}};
        RunResult r = RunZarnBinary({"--help"}, opts);
        EXPECT_EQ(r.out, FullHelp()) << row.pager;
        // The message quotes the whole PAGER value, arguments included, and starts with the
        // program's name without directory and extension. The second newline is the one every full
        // help run above ends with on standard error.
        EXPECT_EQ(r.err, "LOWER: the pager is not started (" + row.pager + ": " + row.reason +
                             "); the help goes to standard output\n\n")
            << row.pager;
        EXPECT_EQ(r.status, 0) << row.pager;
    }
}

TEST(HelpScreen, PagerNotStartedForDashSuffixOrEmptyPager)
{
    ScratchDir dir;
    std::string seen = dir.path() + "/seen";
    struct Run {
        const char* arg;
        std::string pager;
    };
    // Had the pager been started in either of the first two runs, touch would have created the
    // file "seen". The third run covers a variable that is set but empty.
    for (const Run& run : {Run{"-?-", "touch " + seen}, Run{"-h-", "touch " + seen}, Run{"-?", ""}}) {
        RunOptions opts;
        opts.argv0 = LOWER_ARGV0;
        opts.env = {{"PAGER", run.pager}};
        RunResult r = RunZarnBinary({run.arg}, opts);
        EXPECT_EQ(r.out, FullHelp()) << run.arg;
        EXPECT_EQ(r.status, 0) << run.arg;
    }
    // One look after the loop is enough, since a file made by any of the runs would still be
    // there.
    EXPECT_EQ(dir.List(), std::vector<std::string>{});
}

TEST(HelpScreen, PagerThatQuitsAtOnceLeavesStatusZero)
{
    for (const char* pager : {"true", "exec 0<&-; exit 3"}) {
        RunOptions opts;
        opts.env = {{"PAGER", pager}};
        RunResult r = RunZarnBinary({"-?"}, opts);
        // These pagers do start, so the screen is not repeated on standard output, unlike for a
        // pager that cannot be started. Neither the unread input nor the pager's own exit status 3
        // may change the status of the run.
        EXPECT_EQ(r.out, "") << pager;
        EXPECT_EQ(r.err, "\n") << pager;
        EXPECT_EQ(r.status, 0) << pager;
    }
}

TEST(HelpScreen, OptionVariableHoldingHelpSwitchShowsHelp)
{
    RunOptions opts;
    opts.argv0 = LOWER_ARGV0;
    opts.env = {{"VURAVOD", "-?"}};
    RunResult r = RunZarnBinary({"*"}, opts);
    EXPECT_EQ(r.out, FullHelp());
    EXPECT_EQ(r.status, 0);
}

TEST(HelpScreen, UnknownSwitchBeforeHelpWins)
{
    // Words are taken from left to right: -z is refused before -? is reached. In the opposite
    // order, as in "-r -?x -z" above, the help is shown and -z goes unnoticed.
    RunResult r = RunZarnBinary({"-z", "-?"});
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, CODE1 + "z\n");
    EXPECT_EQ(r.status, 1);
}

// One run that must end in a command line error, which shows how the words were read without any
// rename. An empty argv0 leaves the program under its usual name; errorText is what follows CODE1.
struct VariableRun {
    const char* what;
    std::vector<std::pair<std::string, std::string>> env;
    std::vector<std::string> args;
    std::string argv0;
    bool banner;
    std::string errorText;
};

TEST(OptionVariableRun, WordsComeBeforeTheCommandLine)
{
    // The variable is named after the program: ZARNOPT, or LOWEROPT for a copy called lower.
    // VURAVOD is read only when that one is not set, and being set to nothing counts as set. Quiet
    // switches add up over both sources, so -q in the variable and -q on the command line act as
    // -qq and drop the banner. After a trailing -x in the variable, "*" from the command line is
    // an exclusion, which leaves no target.
    const VariableRun runs[] = {
        {"variable -q alone: quiet banner, no help", {{"ZARNOPT", "-q"}}, {}, "", true, "No target names!"},
        {"variable -q plus -q", {{"ZARNOPT", "-q"}}, {"-q"}, "", false, "No target names!"},
        {"-qqq", {}, {"-qqq"}, "", false, "No target names!"},
        {"VURAVOD read", {{"VURAVOD", "-z"}}, {"-qq"}, "", false, "z"},
        {"empty variable hides VURAVOD", {{"ZARNOPT", ""}, {"VURAVOD", "-z"}}, {"-qq"}, "", false,
         "No target names!"},
        {"variable ending in -x turns names into exclusions", {{"VURAVOD", "-x *.Z"}}, {"*"}, "", true,
         "No target names!"},
        {"copy named lower reads LOWEROPT", {{"LOWEROPT", "-qq"}, {"VURAVOD", "-z"}}, {"-x", "a"},
         "/usr/bin/lower.exe", false, "No target names!"},
        {"copy named lower, no LOWEROPT", {{"ZARNOPT", "-qq"}, {"VURAVOD", "-y"}}, {}, "lower", false, "y"},
    };
    for (const auto& run : runs) {
        RunOptions opts;
        opts.env = run.env;
        opts.argv0 = run.argv0;
        RunResult r = RunZarnBinary(run.args, opts);
        EXPECT_EQ(r.out, run.banner ? Banner("zarn") : "") << run.what;
        EXPECT_EQ(r.err, CODE1 + run.errorText + "\n") << run.what;
        EXPECT_EQ(r.status, 1) << run.what;
    }
}

TEST(Summary, EmptyDirectoryRuns)
{
    // One directory serves all the runs, as none of them puts anything into it.
    ScratchDir dir;
    struct Run {
        std::vector<std::pair<std::string, std::string>> env;
        std::vector<std::string> args;
        std::string out;
    };
    // A single -q still prints the banner and the closing line; -qq drops both. Check mode loses
    // only its banner under -qq.
    const Run runs[] = {
        {{}, {"*"}, Banner("zarn") + " No conversions!\n"},
        {{}, {"-q", "*"}, Banner("zarn") + " No conversions!\n"},
        {{}, {"-qq", "*"}, ""},
        // check mode writes its summary at every quiet level
        {{}, {"-c", "*"}, Banner("zarn") + "\n TOTAL 0 name(s) can be converted. (check/debug mode)\n"},
        {{}, {"-c", "-qq", "*"}, "\n TOTAL 0 name(s) can be converted. (check/debug mode)\n"},
        // a lone '-' at the end of the variable ends its exclusions
        {{{"VURAVOD", "-x *.Z -"}}, {"*"}, Banner("zarn") + " No conversions!\n"},
    };
    for (const auto& run : runs) {
        RunOptions opts;
        opts.cwd = dir.path();
        opts.env = run.env;
        RunResult r = RunZarnBinary(run.args, opts);
        std::string what = ::testing::PrintToString(run.args);
        EXPECT_EQ(r.out, run.out) << what;
        EXPECT_EQ(r.err, "") << what;
        EXPECT_EQ(r.status, 0) << what;
    }
}

}  // namespace

namespace {

// Follows the count in a check mode summary, either directly after "name(s)" or after the
// .LONGNAME figure.
const std::string CHECK_TAIL = " can be converted. (check/debug mode)\n";

TEST(Summary, FailuresAddABelLineAndLeaveStatusZero)
{
    ScratchDir dir;
    dir.Make("README.TXT", "upper");
    dir.Make("readme.txt", "lower");
    dir.Make("NOTES.TXT");
    RunOptions opts;
    opts.cwd = dir.path();
    RunResult r = RunZarnBinary({"*"}, opts);
    // NOTES.TXT is the one conversion; README.TXT fails because readme.txt exists.
    const std::string tail = "\n TOTAL 1 name(s) have been converted.\n\a Unable to change 1 name(s)!\n";
    // Stops the test here when the output is too short, since the subtraction below would wrap
    // around and substr would throw.
    ASSERT_GE(r.out.size(), tail.size());
    EXPECT_EQ(r.out.substr(r.out.size() - tail.size()), tail);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(dir.List(), (std::vector<std::string>{"README.TXT", "notes.txt", "readme.txt"}));

    // Quiet: nothing changed, two failures.
    dir.Make("Notes.txt");
    // notes.txt is there from the first run, so NOTES.TXT is now blocked, and README.TXT still is.
    // Notes.txt is in mixed case and is left alone without -f, hence two failures and not three.
    dir.Make("NOTES.TXT");
    r = RunZarnBinary({"-q", "*"}, opts);
    const std::string quietTail = " No conversions!\n\a Unable to change 2 name(s)!\n";
    ASSERT_GE(r.out.size(), quietTail.size());
    EXPECT_EQ(r.out.substr(r.out.size() - quietTail.size()), quietTail);
    // With -q the lines for single failures are gone from standard error; the figure in the
    // summary remains.
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
}

TEST(Summary, CountsAddUpOverTargets)
{
    ScratchDir dir;
    for (const char* name : {"APPLE", "KIWI", "ZEBRA", "apple2", "sub/SUB.TXT", "sub/TOP.TXT"}) dir.Make(name);
    struct Run {
        std::vector<std::pair<std::string, std::string>> env;
        std::vector<std::string> args;
        int total;
    };
    // Row one counts APPLE, ZEBRA and the two files in sub, which makes 4. Row two counts APPLE
    // and KIWI, nothing for "sub/", and SUB.TXT, which makes 3. In row three [a-k]* matches by
    // case and finds only apple2, which needs no change. The last row leaves ZEBRA out and does
    // not enter sub, so APPLE and KIWI remain.
    const Run runs[] = {
        {{}, {"A*", "Z*", "sub/*"}, 4},
        // POSIX matching: the name part is matched in the target's directory;
        // a target ending in '/' has an empty pattern that matches nothing
        {{}, {"-p", "[A-K]*", "sub/", "sub/S*"}, 3},
        {{}, {"-p", "[a-k]*"}, 0},
        // exclusions from the variable, ended by a lone '-'
        {{{"VURAVOD", "-x Z* -"}}, {"*"}, 2},
    };
    for (const auto& run : runs) {
        RunOptions opts;
        opts.cwd = dir.path();
        opts.env = run.env;
        // Check mode keeps the tree the same for the next row, and -qq leaves the summary as the
        // whole output.
        std::vector<std::string> args = {"-c", "-qq"};
        args.insert(args.end(), run.args.begin(), run.args.end());
        RunResult r = RunZarnBinary(args, opts);
        std::string what = ::testing::PrintToString(run.args);
        EXPECT_EQ(r.out, "\n TOTAL " + std::to_string(run.total) + " name(s)" + CHECK_TAIL) << what;
        EXPECT_EQ(r.err, "") << what;
        EXPECT_EQ(r.status, 0) << what;
    }
}

TEST(Summary, LongNameFigureFollowsTheTotal)
{
    ScratchDir dir;
    dir.Make("DATA.TXT");
    // Two bytes of type, two of length with the low byte first (0x0C is 12, the length of "LONG
    // NAME.TX"), then the text. The length holds a zero byte, so the size must come from sizeof,
    // less the terminating zero: 16 bytes.
    const char value[] = "\xFD\xFF\x0C\x00LONG NAME.TX";
    std::string path = dir.path() + "/DATA.TXT";
    if (setxattr(path.c_str(), "user..LONGNAME", value, sizeof value - 1, 0) != 0) {
        GTEST_SKIP() << "no user extended attributes in " << dir.path();
    }
    RunOptions opts;
    opts.cwd = dir.path();
    RunResult r = RunZarnBinary({"-c", "-qq", "-L+", "*"}, opts);
    // The file's name and its long name count separately, so one file gives 2, with the long name
    // repeated in brackets.
    EXPECT_EQ(r.out, "\n TOTAL 2 name(s) (1 .LONGNAME EAs)" + CHECK_TAIL);
    // The check run changed neither the name nor the attribute, so the real run finds the same two
    // changes.
    r = RunZarnBinary({"-q", "-L+", "*"}, opts);
    const std::string tail = "\n TOTAL 2 name(s) (1 .LONGNAME EAs) have been converted.\n";
    ASSERT_GE(r.out.size(), tail.size());
    EXPECT_EQ(r.out.substr(r.out.size() - tail.size()), tail);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(dir.List(), std::vector<std::string>{"data.txt"});
}

}  // namespace
