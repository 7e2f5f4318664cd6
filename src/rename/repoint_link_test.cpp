// Pointing a link at another target, against the real file system in a
// scratch directory: the swap that replaces nothing, the journal record
// written first, and what recovery makes of a fix that a kill cut short.
#include "rename/rename.h"

#include <gtest/gtest.h>
#include <csignal>
#include <cstdio>
#include <sys/wait.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "journal/journal.h"
#include "zarn_run.h"

namespace {

using Names = std::vector<std::string>;

int RefusedExchange(const char*, const char*) { return PERR_INVALID; }
// Another process puts a file of its own at the link's name just before
// the first swap.
bool raced = false;
int RacedExchange(const char* a, const char* b)
{
    if (raced) return linuxLinkOps.Exchange(a, b);
    raced = true;
    unlink(b);
    FILE* file = fopen(b, "w");
    if (file) fputs("theirs", file);
    if (file) fclose(file);
    return linuxLinkOps.Exchange(a, b);
}
int KilledExchange(const char*, const char*)
{
    raise(SIGKILL);
    return 0;
}
int KilledRemove(const char*)
{
    raise(SIGKILL);
    return 0;
}

class RepointLinkTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetPlatform();
        setenv("XDG_STATE_HOME", state.path().c_str(), 1);
        root = dir.path() + "/";
        dir.Make("A", "a");
        dir.Make("B", "b");
        EXPECT_EQ(symlink("A", (root + "L").c_str()), 0);
    }
    void TearDown() override
    {
        ResetPlatform();
        unsetenv("XDG_STATE_HOME");
    }
    std::string Target(const std::string& name) const
    {
        char buf[PATH_BUF];
        ssize_t n = readlink((root + name).c_str(), buf, sizeof buf);
        return n < 0 ? "" : std::string(buf, static_cast<size_t>(n));
    }
    // The lines of the newest journal.
    Names JournalLines() const { return NewestJournalLines(state); }

    ScratchDir dir, state;
    std::string root;
};

}  // namespace

TEST_F(RepointLinkTest, NewLinkIsSwappedInAndTheOldOneRemovedJournaledFirst)
{
    auto journal = std::make_unique<JournalWriter>();
    journal->Start({});
    EXPECT_EQ(RepointLink(*journal, (root + "L").c_str(), "A", "B"), 0);
    journal->End();
    EXPECT_EQ(Target("L"), "B");
    EXPECT_EQ(dir.List(), (Names{"A", "B", "L"}));
    Names lines = JournalLines();
    ASSERT_EQ(lines.size(), 7u);
    EXPECT_EQ(lines[4].rfind("ln 1 f ", 0), 0u) << lines[4];
    EXPECT_NE(lines[4].find(" L .zarn-" + std::to_string(getpid()) + "-"), std::string::npos) << lines[4];
    EXPECT_EQ(lines[4].substr(lines[4].size() - 4), " A B");
    EXPECT_EQ(lines[5], "ok 1");
    EXPECT_EQ(lines[6], "end");
}

// A link that changed since it was read, and a file system that cannot
// swap two entries: the link stays as it is, and nothing is left beside it.
TEST_F(RepointLinkTest, LinkIsLeftAsItIsWhenItCannotBeSwapped)
{
    auto journal = std::make_unique<JournalWriter>();
    EXPECT_EQ(RepointLink(*journal, (root + "L").c_str(), "B", "A"), PERR_EXISTS);
    LinkOps noSwap = linuxLinkOps;
    noSwap.Exchange = RefusedExchange;
    linkOps = &noSwap;
    EXPECT_EQ(RepointLink(*journal, (root + "L").c_str(), "A", "B"), PERR_INVALID);
    EXPECT_EQ(Target("L"), "A");
    EXPECT_EQ(dir.List(), (Names{"A", "B", "L"}));

    // What took the name meanwhile is swapped back to it, not removed.
    noSwap.Exchange = RacedExchange;
    EXPECT_EQ(RepointLink(*journal, (root + "L").c_str(), "A", "B"), PERR_EXISTS);
    EXPECT_EQ(FileContent(root + "L"), "theirs");
    EXPECT_EQ(dir.List(), (Names{"A", "B", "L"}));
}

// A run killed before the swap leaves the new link under the temporary
// name, one killed after it the old one: the next run's recovery removes
// either, and the link keeps the target it has.
TEST_F(RepointLinkTest, FixCutShortByAKillIsFinishedByTheNextRun)
{
    for (bool afterSwap : {false, true}) {
        ASSERT_EQ(unlink((root + "L").c_str()), 0);
        ASSERT_EQ(symlink("A", (root + "L").c_str()), 0);
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            LinkOps killed = linuxLinkOps;
            if (afterSwap)
                killed.Remove = KilledRemove;
            else
                killed.Exchange = KilledExchange;
            linkOps = &killed;
            auto journal = std::make_unique<JournalWriter>();
            journal->Start({});
            RepointLink(*journal, (root + "L").c_str(), "A", "B");
            _exit(1);
        }
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
        Names left = dir.List();
        ASSERT_EQ(left.size(), 4u) << afterSwap;
        std::string temp = left[0];
        EXPECT_EQ(temp.rfind(".zarn-" + std::to_string(pid) + "-", 0), 0u) << temp;
        EXPECT_EQ(Target(temp), afterSwap ? "A" : "B");

        testing::internal::CaptureStderr();
        EXPECT_EQ(RecoverJournals(), 0);
        std::string err = testing::internal::GetCapturedStderr();
        const std::string kept = afterSwap ? "B" : "A";
        EXPECT_NE(err.find("recovered " + root + "L -> " + kept + " (" + root + temp + " removed)"),
                  std::string::npos)
            << err;
        EXPECT_EQ(Target("L"), kept);
        EXPECT_EQ(dir.List(), (Names{"A", "B", "L"}));
        Names lines = JournalLines();
        ASSERT_GE(lines.size(), 2u);
        EXPECT_EQ(lines[lines.size() - 2], afterSwap ? "ok 1" : "fail 1");
        EXPECT_EQ(lines.back(), "recovered");
    }
}
