// Undo and redo step by step over chains of runs, as a user meets them, and
// the history that tells what became of each run.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <string>
#include <vector>

#include "zarn_run.h"

namespace {

using Names = std::vector<std::string>;

class UndoChainE2E : public ::testing::Test {
protected:
    RunResult Zarn(const ScratchDir& where, const Names& args, const RunOptions& extra = {}) const
    {
        RunOptions opts = InFolder(where.path(), state.path());
        opts.env.insert(opts.env.end(), extra.env.begin(), extra.env.end());
        return RunZarnBinary(args, opts);
    }
    // Both folders, one list.
    Names Both() const
    {
        Names all;
        for (const std::string& path : a.Tree()) all.push_back("a/" + path);
        for (const std::string& path : b.Tree()) all.push_back("b/" + path);
        return all;
    }
    std::string Journal(size_t n) const
    {
        Names names = state.List("zarn");
        return n <= names.size() ? state.RealPath() + "/zarn/" + names[n - 1] : "";
    }
    ScratchDir state, a, b;
};

std::string Joined(const Names& names)
{
    std::string out;
    for (const std::string& name : names) out += name + " ";
    return out;
}

}  // namespace

// Five runs in two folders, undone one at a time back to the first, redone
// one at a time forward to the last; a new run after two undos cuts what
// they undid from the redo chain, and is undone and redone as any run.
TEST_F(UndoChainE2E, UndoAndRedoStepThroughFiveRunsInTwoFolders)
{
    a.Make("ONE.TXT");
    a.Make("THREE.TXT");
    b.Make("TWO.TXT");
    const struct {
        const ScratchDir& folder;
        Names args;
    } runs[] = {
        {a, {"-qq", "-l", "ONE.TXT"}},   {b, {"-qq", "-l", "TWO.TXT"}},
        {a, {"-qq", "-mm", "one.txt"}},  {b, {"-qq", "-mm", "two.txt"}},
        {a, {"-qq", "-l", "THREE.TXT"}},
    };
    std::vector<Names> trees = {Both()};
    for (const auto& run : runs) {
        ASSERT_EQ(Zarn(run.folder, run.args).status, 0) << Joined(run.args);
        trees.push_back(Both());
        ASSERT_NE(trees.back(), trees[trees.size() - 2]) << Joined(run.args);
    }
    // Undo and redo are started in either folder: the chain is one.
    for (size_t k = 5; k >= 1; k--) {
        RunResult r = Zarn(k % 2 ? a : b, {"-qq", "--undo"});
        EXPECT_EQ(r.status, 0) << k << r.err;
        EXPECT_EQ(Both(), trees[k - 1]) << "undo back to " << k - 1;
    }
    RunResult none = Zarn(a, {"-qq", "--undo"});
    EXPECT_EQ(none.status, 2);
    EXPECT_NE(none.err.find("no run to undo: every kept run is undone"), std::string::npos) << none.err;
    EXPECT_EQ(Both(), trees[0]);
    for (size_t k = 1; k <= 5; k++) {
        RunResult r = Zarn(k % 2 ? b : a, {"-qq", "--redo"});
        EXPECT_EQ(r.status, 0) << k << r.err;
        EXPECT_EQ(Both(), trees[k]) << "redo forward to " << k;
    }
    none = Zarn(a, {"-qq", "--redo"});
    EXPECT_EQ(none.status, 2);
    EXPECT_NE(none.err.find("no undo to redo"), std::string::npos) << none.err;
    EXPECT_EQ(Both(), trees[5]);

    // Back to the third run, then a new one.
    ASSERT_EQ(Zarn(a, {"-qq", "--undo"}).status, 0);
    ASSERT_EQ(Zarn(a, {"-qq", "--undo"}).status, 0);
    ASSERT_EQ(Both(), trees[3]);
    ASSERT_EQ(Zarn(a, {"-qq", "-mm", "THREE.TXT"}).status, 0);
    const Names withNew = Both();
    ASSERT_NE(withNew, trees[3]);
    EXPECT_EQ(Zarn(a, {"-qq", "--redo"}).status, 2);
    EXPECT_EQ(Both(), withNew);
    const struct {
        const char* what;
        const Names& tree;
    } steps[] = {
        {"--undo", trees[3]}, {"--undo", trees[2]}, {"--redo", trees[3]}, {"--redo", withNew},
    };
    for (const auto& step : steps) {
        EXPECT_EQ(Zarn(b, {"-qq", step.what}).status, 0) << step.what;
        EXPECT_EQ(Both(), step.tree) << step.what;
    }
    EXPECT_EQ(Zarn(b, {"-qq", "--redo"}).status, 2);
    EXPECT_EQ(Both(), withNew);
}

// -c with --undo and --redo names the journal each would revert and the
// lines it would print, and changes nothing.
TEST_F(UndoChainE2E, CheckModeShowsWhatUndoAndRedoWouldDo)
{
    a.Make("ONE.TXT");
    a.Make("TWO.TXT");
    ASSERT_EQ(Zarn(a, {"-qq", "-l", "ONE.TXT"}).status, 0);
    ASSERT_EQ(Zarn(a, {"-qq", "-l", "TWO.TXT"}).status, 0);
    RunResult r = Zarn(a, {"-c", "--redo"});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("no undo to redo"), std::string::npos) << r.err;

    const Names tree = a.Tree();
    r = Zarn(a, {"-c", "--undo"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("\nReverting " + Journal(2) + "\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(" two.txt "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("TOTAL 1 name(s) can be reverted. (check/debug mode)"), std::string::npos) << r.out;
    EXPECT_EQ(a.Tree(), tree);

    ASSERT_EQ(Zarn(a, {"-qq", "--undo"}).status, 0);
    const Names undone = a.Tree();
    ASSERT_EQ(undone, (Names{"TWO.TXT", "one.txt"}));
    // The undo before is the first run's; the redo is that of the undo.
    r = Zarn(a, {"-c", "--undo"});
    EXPECT_NE(r.out.find("\nReverting " + Journal(1) + "\n"), std::string::npos) << r.out;
    r = Zarn(a, {"-c", "--redo"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("\nReverting " + Journal(3) + "\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(" TWO.TXT "), std::string::npos) << r.out;
    EXPECT_EQ(a.Tree(), undone);
    EXPECT_EQ(state.List("zarn").size(), 3u);
}

namespace {

// The time of journal text's run as --history shows it in the zone
// XST-5:30 (five and a half hours east of UTC).
std::string ShownTime(const std::string& text)
{
    struct tm utc = {};
    if (sscanf(text.c_str(), "zarn-journal %*d pid %*d time %d-%d-%dT%d:%d:%d", &utc.tm_year, &utc.tm_mon,
               &utc.tm_mday, &utc.tm_hour, &utc.tm_min, &utc.tm_sec) != 6)
        return "(no time)";
    utc.tm_year -= 1900;
    utc.tm_mon -= 1;
    time_t local = timegm(&utc) + 5 * 3600 + 30 * 60;
    struct tm shown;
    gmtime_r(&local, &shown);
    char out[64];
    strftime(out, sizeof out, "%Y-%m-%d %H:%M:%S +0530 XST", &shown);
    return out;
}

// A run of -l over many files in dir, ended by sig once it has renamed
// some; returns its wait status.
int RunUntil(int sig, const ScratchDir& dir, const std::string& stateHome)
{
    ZarnChild child = StartZarn({"-l", "*"}, dir.path(), stateHome);
    ReadFrom(child.out, 8192);
    kill(child.pid, sig);
    ReadFrom(child.out);
    ReadFrom(child.err);
    int status = WaitFor(child.pid);
    close(child.out);
    close(child.err);
    return status;
}

}  // namespace

// The states a run can be in, each told in local time with its zone,
// newest first, with the journal --undo takes next marked.
TEST_F(UndoChainE2E, HistoryTellsEachRunsStoryInLocalTime)
{
    a.Make("ONE.TXT");
    a.Make("TWO.TXT");
    for (int i = 0; i < 5000; i++) {
        char name[32];
        snprintf(name, sizeof name, "F%05d.TXT", i);
        b.Make(name);
    }
    ASSERT_EQ(Zarn(a, {"-qq", "-l", "ONE.TXT"}).status, 0);   // 1: undone by 2
    ASSERT_EQ(Zarn(a, {"-qq", "--undo"}).status, 0);
    ASSERT_EQ(Zarn(a, {"-qq", "-l", "TWO.TXT"}).status, 0);   // 3: undone by 4, redone by 5
    ASSERT_EQ(Zarn(a, {"-qq", "--undo"}).status, 0);
    ASSERT_EQ(Zarn(a, {"-qq", "--redo"}).status, 0);
    int status = RunUntil(SIGINT, b, state.path());           // 6
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 128 + SIGINT) << status;
    status = RunUntil(SIGKILL, b, state.path());              // 7
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
    ASSERT_EQ(state.List("zarn").size(), 7u);

    RunOptions zone;
    zone.env = {{"TZ", "XST-5:30"}};
    RunResult r = Zarn(a, {"--history"}, zone);
    ASSERT_EQ(r.status, 0) << r.err;
    std::vector<std::string> when(8);
    for (size_t n = 1; n <= 7; n++) when[n] = ShownTime(FileContent(Journal(n)));
    const std::string in = "\n    in " + a.RealPath() + ": " ZARN_BINARY;
    const std::string expected[] = {
        "",
        Journal(1) + "\n    " + when[1] + "  run: done, 1 changed, 0 failed, undone" + in + " -qq -l ONE.TXT\n",
        Journal(2) + "\n    " + when[2] + "  undo: done, 1 changed, 0 failed\n    reverts " + Journal(1) + in +
            " -qq --undo\n",
        Journal(3) + "\n    " + when[3] + "  run: done, 1 changed, 0 failed, redone" + in + " -qq -l TWO.TXT\n",
        Journal(4) + "\n    " + when[4] + "  undo: done, 1 changed, 0 failed\n    reverts " + Journal(3) + in +
            " -qq --undo\n",
        Journal(5) + "\n    " + when[5] + "  redo: done, 1 changed, 0 failed\n    reverts " + Journal(4) + in +
            " -qq --redo\n",
        Journal(6) + "\n    " + when[6] + "  run: interrupted by SIGINT, ",
        Journal(7) + "  <- next --undo\n    " + when[7] + "  run: cut short, ",
    };
    // Newest first.
    size_t last = std::string::npos;
    for (size_t n = 1; n <= 7; n++) {
        size_t at = r.out.find(expected[n]);
        ASSERT_NE(at, std::string::npos) << "journal " << n << ":\n" << expected[n] << "\nin:\n" << r.out;
        if (n > 1) {
            EXPECT_LT(at, last) << n;
        }
        last = at;
    }
    EXPECT_EQ(r.out.find("next --redo"), std::string::npos) << r.out;
}

// --redo takes the undo's road (it is the undo of an undo); of --undo,
// --undo=FILE and --redo the last given counts, so that one in the option
// variable can be overridden on the command line.
TEST(UndoChainOptions, LastOfUndoAndRedoCounts)
{
    const struct {
        Names words;
        bool redo;
        const char* journal;
    } cases[] = {
        {{"--redo"}, true, nullptr},
        {{"--redo", "--undo"}, false, nullptr},
        {{"--undo", "--redo"}, true, nullptr},
        {{"--redo", "--undo=j"}, false, "j"},
        {{"--undo=j", "--redo"}, true, nullptr},
    };
    for (const auto& c : cases) {
        ParsedOptions parsed = ParseWords(c.words);
        EXPECT_FALSE(static_cast<bool>(parsed.error)) << Joined(c.words);
        EXPECT_TRUE(parsed.options.undo) << Joined(c.words);
        EXPECT_EQ(parsed.options.redo, c.redo) << Joined(c.words);
        EXPECT_STREQ(parsed.options.undoJournal, c.journal) << Joined(c.words);
    }
    RunResult r = RunZarnBinary({"--redo", "X.TXT"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("--redo takes no targets"), std::string::npos) << r.err;
}
