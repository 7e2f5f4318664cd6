// End-to-end runs that end early: a stop signal, a report that cannot be
// written, a reader that goes away; and the order of the two streams.
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <set>
#include <string>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "shell_run.h"
#include "zarn_run.h"

namespace {

// A tree whose report is far larger than a pipe holds, so that a run that
// writes into a pipe nobody reads stops in the middle of its walk.
constexpr int BIG_TREE_FILES = 20000;

void MakeBigTree(const ScratchDir& dir)
{
    for (int i = 0; i < BIG_TREE_FILES; i++) {
        char name[32];
        snprintf(name, sizeof name, "/F%05d.TXT", i);
        int fd = open((dir.path() + name).c_str(), O_CREAT | O_WRONLY, 0644);
        ASSERT_GE(fd, 0);
        close(fd);
    }
}

// The new names of the change lines in a report.
std::set<std::string> NewNames(const std::string& out)
{
    std::set<std::string> names;
    for (const std::string& line : Lines(out)) {
        size_t arrow = line.find(" => ");
        if (arrow != std::string::npos) names.insert(line.substr(arrow + 4));
    }
    return names;
}

// The names in the directory that a run of -l has renamed.
std::set<std::string> RenamedNames(const ScratchDir& dir)
{
    std::set<std::string> names;
    for (const std::string& name : dir.List()) {
        if (name[0] == 'f') names.insert(name);
    }
    return names;
}

}  // namespace

// A stop signal in the middle of a run: the entry in hand is finished, every
// rename made has its change line, the summary and an "interrupted" line
// follow, and the status is 128 plus the signal.
TEST(StopSignal, RunEndsInOrderWithEveryRenameReported)
{
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
        ScratchDir dir;
        MakeBigTree(dir);
        ZarnChild child = StartZarn({"-l", "*"}, dir.path(), TestStateHome());
        // Renames have begun; the run soon blocks on the full pipe.
        std::string out = ReadFrom(child.out, 8192);
        kill(child.pid, sig);
        out += ReadFrom(child.out);
        std::string err = ReadFrom(child.err);
        int status = WaitFor(child.pid);
        close(child.out);
        close(child.err);

        ASSERT_TRUE(WIFEXITED(status)) << "signal " << sig;
        EXPECT_EQ(WEXITSTATUS(status), 128 + sig);
        std::set<std::string> renamed = RenamedNames(dir);
        EXPECT_GT(renamed.size(), 0u);
        EXPECT_LT(renamed.size(), static_cast<size_t>(BIG_TREE_FILES)) << "the run was not cut short";
        EXPECT_EQ(NewNames(out), renamed) << "signal " << sig;
        std::string summary = "\n TOTAL " + std::to_string(renamed.size()) + " name(s) have been converted.\n";
        EXPECT_TRUE(out.size() >= summary.size() && out.compare(out.size() - summary.size(), summary.size(), summary) == 0)
            << out.substr(out.size() > 200 ? out.size() - 200 : 0);
        const char* names[] = {"", "SIGHUP", "SIGINT", "", "", "", "", "", "", "", "", "", "", "", "", "SIGTERM"};
        EXPECT_EQ(err, std::string("zarn: interrupted by ") + names[sig] + "\n");
    }
}

// A second stop signal does not wait for the entry in hand.
TEST(StopSignal, SecondSignalEndsTheRunAtOnce)
{
    ScratchDir dir;
    MakeBigTree(dir);
    ZarnChild child = StartZarn({"-l", "*"}, dir.path(), TestStateHome());
    // Nothing is read: once the pipe is full the run waits in the middle of
    // writing a line, and the first signal cannot end it.
    int capacity = fcntl(child.out, F_GETPIPE_SZ);
    int queued = 0;
    for (int i = 0; i < 1000 && queued < capacity; i++) {
        usleep(10 * 1000);
        ASSERT_EQ(ioctl(child.out, FIONREAD, &queued), 0);
    }
    ASSERT_EQ(queued, capacity);
    kill(child.pid, SIGTERM);
    usleep(100 * 1000);
    kill(child.pid, SIGINT);
    int status = WaitFor(child.pid);
    std::string err = ReadFrom(child.err);
    close(child.out);
    close(child.err);
    ASSERT_TRUE(WIFSIGNALED(status)) << "status " << status << "\n" << err;
    EXPECT_EQ(WTERMSIG(status), SIGINT);
    EXPECT_EQ(err, "");
}

// A report that cannot be written ends the run with error 4; what was
// renamed stays renamed.  In a large tree the run stops at the first
// failed write instead of renaming on without a report.
TEST(WriteError, FullDeviceEndsTheRunWithCodeFour)
{
    int full = open("/dev/full", O_WRONLY);
    if (full < 0) GTEST_SKIP() << "no /dev/full on this system";
    ScratchDir small;
    small.Make("A.TXT");
    small.Make("B.TXT");
    ZarnChild child = StartZarn({"-l", "*"}, small.path(), TestStateHome(), full);
    std::string err = ReadFrom(child.err);
    int status = WaitFor(child.pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 4);
    EXPECT_EQ(err, "\n**ERROR 4 - WRITE: No space left on device\n");
    EXPECT_EQ(small.List(), (std::vector<std::string>{"a.txt", "b.txt"}));
    close(child.out);
    close(child.err);

    ScratchDir big;
    MakeBigTree(big);
    child = StartZarn({"-l", "*"}, big.path(), TestStateHome(), full);
    err = ReadFrom(child.err);
    status = WaitFor(child.pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 4);
    EXPECT_EQ(err, "\n**ERROR 4 - WRITE: No space left on device\n");
    EXPECT_LT(RenamedNames(big).size(), static_cast<size_t>(BIG_TREE_FILES));
    close(child.out);
    close(child.err);
    close(full);
}

// A reader that goes away ends the run without a word and with status 141,
// whether the closed pipe's signal ends it or, ignored, turns into an error.
TEST(WriteError, ClosedPipeEndsQuietlyWith141)
{
    ScratchDir dir;
    MakeBigTree(dir);
    for (const char* trap : {"", "trap '' PIPE; "}) {
        RunResult r = RunShell(std::string(trap) +
                                   "\"$ZARN\" -c '*' | head -c 100 >/dev/null; echo \"${PIPESTATUS[0]}\"",
                               dir.path());
        EXPECT_EQ(r.out, "141\n") << trap;
        EXPECT_EQ(r.err, "") << trap;
    }
}

// With both streams in one log, a failure line stands where it happened:
// after the banner and the header of its directory.
TEST(StreamOrder, FailureLineFollowsItsDirectoryInACombinedLog)
{
    ScratchDir dir;
    dir.Make("A.TXT");
    dir.Make("sub/BAR.TXT");
    dir.Make("sub/FOO.TXT");
    dir.Make("sub/foo.txt");
    RunResult r = RunShell("\"$ZARN\" -r -l '*' 2>&1", dir.path());
    EXPECT_EQ(r.status, 0);
    std::string root = dir.RealPath();
    EXPECT_EQ(AfterBanner(r.out), "\n" + root + "/*\n" +
                                      " A.TXT               => a.txt\n"
                                      "\r    1\n"
                                      "\n" + root + "/sub/*\n" +
                                      " BAR.TXT             => bar.txt\n"
                                      " FOO.TXT             => (Unable to change!)\n"
                                      "\r    1\n"
                                      "\n TOTAL 2 name(s) have been converted.\n"
                                      "\a Unable to change 1 name(s)!\n");
}

// With one line per folder (-q), a stop in the middle of a folder's files
// still gives that folder its count, as a finished folder gets it: every
// folder line has a count, and the counts add up to the total and to the
// renames on disk.  With two workers both may hold a folder when it comes.
TEST(StopSignal, QuietReportCountsTheFolderInHand)
{
    constexpr int folders = 4, files = 3000;
    for (const char* jobs : {"--jobs=1", "--jobs=2"}) {
        ScratchDir dir;
        for (int d = 0; d < folders; d++) {
            std::string folder = dir.path() + "/DIR" + std::to_string(d);
            ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
            for (int i = 0; i < files; i++) {
                char name[32];
                snprintf(name, sizeof name, "/F%05d.TXT", i);
                int fd = open((folder + name).c_str(), O_CREAT | O_WRONLY, 0644);
                ASSERT_GE(fd, 0);
                close(fd);
            }
        }
        ZarnChild child = StartZarn({jobs, "-q", "-r", "-l", "*"}, dir.path(), TestStateHome());
        // The report of -q waits in the buffer: the first rename on disk
        // says that a folder is in hand.
        const std::string first = dir.path() + "/DIR0/f00000.txt";
        for (int i = 0; i < 10000 && access(first.c_str(), F_OK) != 0; i++) usleep(100);
        kill(child.pid, SIGINT);
        const std::string out = ReadFrom(child.out);
        const std::string err = ReadFrom(child.err);
        const int status = WaitFor(child.pid);
        close(child.out);
        close(child.err);
        ASSERT_TRUE(WIFEXITED(status)) << jobs;
        EXPECT_EQ(WEXITSTATUS(status), 128 + SIGINT) << jobs;
        EXPECT_EQ(err, "zarn: interrupted by SIGINT\n") << jobs;

        size_t renamed = 0;
        for (int d = 0; d < folders; d++) {
            for (const std::string& name : dir.List("DIR" + std::to_string(d))) renamed += name[0] == 'f';
        }
        ASSERT_GT(renamed, 0u) << jobs;
        ASSERT_LT(renamed, static_cast<size_t>(folders * files)) << jobs << ": the run was not cut short";

        // "       /…/DIRn/*\r%5d" per folder opened, then the summary.
        const std::string head = "       " + dir.RealPath() + "/DIR";
        long sum = 0;
        bool cutFolder = false;
        std::vector<std::string> lines = Lines(AfterBanner(out));
        ASSERT_GE(lines.size(), 2u) << out;
        for (size_t i = 0; i + 2 < lines.size(); i++) {
            const std::string& line = lines[i];
            ASSERT_TRUE(line.size() == head.size() + 9 && line.compare(0, head.size(), head) == 0 &&
                        line.compare(head.size() + 1, 3, "/*\r") == 0)
                << jobs << ": " << line;
            const long count = std::stol(line.substr(head.size() + 4));
            sum += count;
            cutFolder = cutFolder || count < files;
        }
        EXPECT_TRUE(cutFolder) << jobs << ": no folder was in hand\n" << out;
        EXPECT_EQ(lines[lines.size() - 2], "") << out;
        EXPECT_EQ(lines.back(), " TOTAL " + std::to_string(renamed) + " name(s) have been converted.") << out;
        EXPECT_EQ(sum, static_cast<long>(renamed)) << jobs << "\n" << out;
    }
}
