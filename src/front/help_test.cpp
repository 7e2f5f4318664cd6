/*
 * Checks when the help screen goes through a pager, and the exact exit code and standard error
 * text of runs that end. The fakes replace the real pipe through pipeOps and leave what happened
 * in the shared startedCommand and closeCalls, which the fixture clears before each of its tests.
 * Calls that end the process run in a child under EXPECT_EXIT, so what they change in those
 * variables never reaches the test.
 */
#include "front/help.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "front/options.h"
#include "run/error_exit.h"
#include "platform/platform.h"

namespace {

// A pipe fake that records the command and writes into a temporary file.
std::string startedCommand;
int closeCalls = 0;
bool failToStart = false;

int RecordingOpen(const char* command, FILE** pipe)
{
    startedCommand = command;
    *pipe = failToStart ? nullptr : tmpfile();
    return failToStart ? PERR_NOT_FOUND : 0;
}
int RecordingClose(FILE* pipe)
{
    closeCalls++;
    return fclose(pipe);
}
const PipeOps recordingPipeOps = {RecordingOpen, RecordingClose};

// A pager that has already quit: the pipe's reading end is closed.
int QuitPagerOpen(const char*, FILE** out)
{
    int fds[2];
    if (pipe(fds) != 0) return PERR_NO_MEMORY;
    // With no reader left, a write to the pipe raises SIGPIPE, whose default action kills the
    // process.
    close(fds[0]);
    *out = fdopen(fds[1], "w");
    return 0;
}
int QuitPagerClose(FILE* pipe)
{
    fclose(pipe);
    return 0;
}
const PipeOps quitPagerOps = {QuitPagerOpen, QuitPagerClose};

class Pager : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetPlatform();
        startedCommand.clear();
        closeCalls = 0;
        failToStart = false;
        // A PAGER inherited from the developer's shell would break the first check, which needs it
        // unset.
        unsetenv("PAGER");
    }
    void TearDown() override
    {
        ResetPlatform();
        unsetenv("PAGER");
    }
};

TEST_F(Pager, StartedOnlyWhenAskedAndSet)
{
    pipeOps = &recordingPipeOps;
    EXPECT_EQ(OpenPager(true).out, stdout);
    setenv("PAGER", "", 1);
    EXPECT_EQ(OpenPager(true).out, stdout);
    setenv("PAGER", "less -R", 1);
    EXPECT_EQ(OpenPager(false).out, stdout);
    // Still empty after an unset PAGER, an empty one and usePager false: none of the three tried
    // to start a command.
    EXPECT_EQ(startedCommand, "");

    ::Pager pager = OpenPager(true);   // the struct, not this fixture
    EXPECT_EQ(startedCommand, "less -R");
    EXPECT_NE(pager.out, stdout);
    ClosePager(pager);
    EXPECT_EQ(closeCalls, 1);
    EXPECT_EQ(pager.out, stdout);
    // The first close set out back to stdout, so this one must leave it alone; closeCalls stays 1.
    ClosePager(pager);
    EXPECT_EQ(closeCalls, 1);
}

TEST_F(Pager, FallsBackToStandardOutputWhenItCannotStart)
{
    pipeOps = &recordingPipeOps;
    failToStart = true;
    setenv("PAGER", "less", 1);
    testing::internal::CaptureStderr();
    EXPECT_EQ(OpenPager(true).out, stdout);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "zarn: the pager is not started (less: No such file or directory); the help goes to standard output\n");
    // The command was recorded although it failed, so the fallback came after a real attempt.
    EXPECT_EQ(startedCommand, "less");
}

TEST_F(Pager, PagerThatQuitEarlyDoesNotEndTheRunBySignal)
{
    pipeOps = &quitPagerOps;
    setenv("PAGER", "less", 1);
    // A child killed by SIGPIPE has no exit code and fails ExitedWithCode(0).
    EXPECT_EXIT(EndRun(MakeError(0, nullptr), MakeProgramName("zarn"), HelpMode::FullPaged),
                ::testing::ExitedWithCode(0), ::testing::Matcher<const std::string&>(std::string("\n")));
}

TEST_F(Pager, Code8HeadingComesFirstThenTheText)
{
    pipeOps = &recordingPipeOps;
    setenv("PAGER", "less", 1);
    // The help goes to the fake's temporary file, so standard error holds just the heading and the
    // text.
    EXPECT_EXIT(EndRun(MakeError(8, "bad"), MakeProgramName("zarn"), HelpMode::FullPaged),
                ::testing::ExitedWithCode(8),
                ::testing::Matcher<const std::string&>(std::string("\n**ERROR 8\nbad\n")));
}

struct ExitRow {
    int code;
    const char* text;
    const char* expected;
};

// The report adds its own line end: the code 7 text that already has one ends in two, and a null
// text leaves the heading alone.
const ExitRow exitRows[] = {
    {1, "z", "\n**ERROR 1 - COMMAND/SWITCH (-? for help): z\n"},
    {2, "list", "\n**ERROR 2 - OPEN: list\n"},
    {3, "x", "\n**ERROR 3 - READ: x\n"},
    {4, "x", "\n**ERROR 4 - WRITE: x\n"},
    {5, "x", "\n**ERROR 5 - DATA/FORMAT: x\n"},
    {6, "x", "\n**ERROR 6 - NAME: x\n"},
    {7, "**ERROR: AddString()\n", "\n**ERROR 7 - Execution: **ERROR: AddString()\n\n"},
    {7, nullptr, "\n**ERROR 7 - Execution: \n"},
    // no heading above 8
    {9, "/a/b: gone", "/a/b: gone\n"},
    {12, nullptr, "\n"},
};

TEST(ErrorExit, HeadingByCodeThenText)
{
    for (const auto& row : exitRows) {
        // The string matcher compares the whole output; a plain string would be read as a regular
        // expression, where the asterisks are operators.
        EXPECT_EXIT(ErrorExit(row.code, row.text), ::testing::ExitedWithCode(row.code),
                    ::testing::Matcher<const std::string&>(std::string(row.expected)))
            << row.code;
    }
}

}  // namespace
