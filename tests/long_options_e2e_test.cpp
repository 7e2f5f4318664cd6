// End-to-end runs of the words that begin with "--".
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "front/help.h"
#include "zarn_run.h"

namespace {

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace

// --help is -?: the whole screen, through the pager when PAGER names one.
TEST(LongOptions, HelpIsTheFullScreenWithThePagerRule)
{
    RunOptions opts;
    opts.argv0 = "/opt/tools/LOWER.EXE";
    RunResult help = RunZarnBinary({"--help"}, opts);
    RunResult question = RunZarnBinary({"-?"}, opts);
    EXPECT_EQ(help.out, ReadFile(ZARN_SOURCE_DIR "/tests/data/help_full_lower.txt"));
    EXPECT_EQ(help.err, "\n");
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out, question.out);

    ScratchDir dir;
    opts.env = {{"PAGER", "cat >" + dir.path() + "/paged"}};
    help = RunZarnBinary({"--help"}, opts);
    EXPECT_EQ(help.out, "");
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(ReadFile(dir.path() + "/paged"), question.out);
}

// The name and version, the release line, then the licence and the
// warranty, which is none.
TEST(LongOptions, VersionPrintsNameVersionReleaseAndLicence)
{
    RunResult r = RunZarnBinary({"--version"});
    EXPECT_EQ(r.out, std::string("zarn ") + VERSION_NUMBER + "\n" + RELEASE_TEXT +
                         "\n"
                         "License MIT: <https://opensource.org/licenses/MIT>\n"
                         "This is free software: there is NO WARRANTY, to the extent permitted by law.\n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
    // Words after it are never read, as after the help switches.
    r = RunZarnBinary({"--version", "-z"});
    EXPECT_EQ(r.status, 0);
}

// After "--" every word is a target name, also one that looks like a
// switch, a list file or a long option.
TEST(LongOptions, DoubleDashMakesEveryLaterWordATarget)
{
    ScratchDir dir;
    for (const char* name : {"-R.TXT", "@L.TXT", "+A.TXT", "--X.TXT", "KEEP.TXT"}) dir.Make(name);
    RunOptions opts;
    opts.cwd = dir.path();
    RunResult r = RunZarnBinary({"-l", "--", "-R.TXT", "@L.TXT", "+A.TXT", "--X.TXT"}, opts);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(dir.List(), (std::vector<std::string>{"+a.txt", "--x.txt", "-r.txt", "@l.txt", "KEEP.TXT"}));

    // Without it the same word is a switch.
    r = RunZarnBinary({"-l", "-R.TXT"}, opts);
    EXPECT_EQ(r.status, 1);
}

// The word is named as it was given, both dashes included.
TEST(LongOptions, UnknownWordIsErrorOneNamingIt)
{
    for (const char* word : {"--verison", "--bogus", "--helpx", "--undo-"}) {
        RunResult r = RunZarnBinary({"-l", word, "*"});
        EXPECT_EQ(r.out, "") << word;
        EXPECT_EQ(r.err, std::string("\n**ERROR 1 - COMMAND/SWITCH (-? for help): ") + word + "\n");
        EXPECT_EQ(r.status, 1) << word;
    }
}
