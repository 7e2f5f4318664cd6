// The journal from outside, as a user meets it: renames that cannot replace
// a file another process puts in the way, undo of whole runs on a seeded
// tree, and what a run leaves in the state directory.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "zarn_run.h"

namespace fs = std::filesystem;

namespace {

using Names = std::vector<std::string>;


class JournalE2E : public ::testing::Test {
protected:
    RunOptions Opts(const std::string& cwd) const { return InFolder(cwd, state.path()); }
    Names Journals() const { return state.List("zarn"); }
    std::string LatestJournal() const
    {
        Names names = Journals();
        return names.empty() ? "" : FileContent(state.path() + "/zarn/" + names.back());
    }
    ScratchDir state;
};

}  // namespace

// Another process makes and removes the new name over and over (an editor
// saving with a backup does): the rename either finds the name free or
// fails; the file under the new name is never replaced.
TEST_F(JournalE2E, RenameNeverReplacesAFileMadeInTheWayMeanwhile)
{
    ScratchDir dir;
    dir.Make("V", "victim");
    pid_t toggler = fork();
    ASSERT_GE(toggler, 0);
    if (toggler == 0) {
        if (chdir(dir.path().c_str()) != 0) _exit(1);
        // Bounded, in case the test dies before it can stop it.
        for (time_t end = time(nullptr) + 120; time(nullptr) < end;) {
            if (link("V", "foo") == 0) unlink("foo");
        }
        _exit(0);
    }
    int lost = 0, renamed = 0;
    for (int round = 0; round < 500; round++) {
        dir.Make("FOO", "source");
        RunResult r = RunZarnBinary({"-qq", "FOO"}, Opts(dir.path()));
        EXPECT_EQ(r.status, 0);
        bool atNew = FileContent(dir.path() + "/foo") == "source";
        bool atOld = FileContent(dir.path() + "/FOO") == "source";
        lost += !atNew && !atOld;
        renamed += atNew;
        unlink((dir.path() + "/FOO").c_str());
        if (atNew) unlink((dir.path() + "/foo").c_str());
    }
    kill(toggler, SIGKILL);
    waitpid(toggler, nullptr, 0);
    EXPECT_EQ(lost, 0);
    EXPECT_EQ(FileContent(dir.path() + "/V"), "victim");
    EXPECT_GT(renamed, 0);
}

// Every option set that renames or writes attributes, on a seeded tree of
// awkward entries, run as by default and with two workers: the undo brings
// back the tree and its attributes byte for byte, and the redo (the undo of
// the undo) brings back the run's result.
TEST_F(JournalE2E, UndoRestoresTheTreeAndRedoTheRunsResult)
{
    std::vector<Names> sets;
    for (const char* workers : {"", "--jobs=2"}) {
        for (Names set : {Names{"-a", "-r"}, Names{"-a", "-r", "-u"}, Names{"-a", "-r", "-mm"},
                          Names{"-a", "-r", "-L+"}, Names{"-a", "-r", "-L!"}}) {
            if (*workers) set.insert(set.begin(), workers);
            sets.push_back(set);
        }
    }
    for (const Names& set : sets) {
        std::string name;
        for (const std::string& word : set) name += word + " ";
        ScratchDir dir;
        std::string make = "python3 " ZARN_SOURCE_DIR "/tools/safety/safety.py tree --seed 7 --size 150 --dir " +
                           dir.path();
        ASSERT_EQ(system(make.c_str()), 0);
        const std::string target = dir.path() + "/target";
        const Names before = DescribeTree(dir.path());

        Names args = set;
        args.push_back("-qq");
        args.push_back("*");
        RunResult run = RunZarnBinary(args, Opts(target));
        ASSERT_EQ(run.status, 0) << name << run.err;
        const Names after = DescribeTree(dir.path());
        ASSERT_NE(after, before) << name;

        RunResult undo = RunZarnBinary({"--undo"}, Opts(target));
        EXPECT_EQ(undo.status, 0) << name << undo.err;
        EXPECT_EQ(undo.err, "") << name;
        EXPECT_EQ(DescribeTree(dir.path()), before) << name;

        RunResult redo = RunZarnBinary({"--redo", "-q"}, Opts(target));
        EXPECT_EQ(redo.status, 0) << name << redo.err;
        EXPECT_EQ(DescribeTree(dir.path()), after) << name;
    }
}

TEST_F(JournalE2E, UndoReportsLikeARunAndCheckModeChangesNothing)
{
    ScratchDir dir;
    dir.Make("README.TXT", "r");
    dir.Make("SUB/NOTES.TXT", "n");
    RunResult run = RunZarnBinary({"-a", "-r", "*"}, Opts(dir.path()));
    ASSERT_EQ(run.status, 0) << run.err;
    ASSERT_EQ(dir.Tree(), (Names{"readme.txt", "sub/", "sub/notes.txt"}));
    const std::string real = dir.RealPath();

    RunResult check = RunZarnBinary({"--undo", "-c"}, Opts(dir.path()));
    EXPECT_EQ(check.status, 0);
    const std::string reverting = "\nReverting " + state.RealPath() + "/zarn/" + Journals()[0] + "\n";
    EXPECT_EQ(AfterBanner(check.out),
              reverting +
              "\n" + real + "/sub/\n"
              " notes.txt           => NOTES.TXT\n"
              "\n" + real + "/\n"
              " sub/                => SUB/\n"
              " readme.txt          => README.TXT\n"
              "\n TOTAL 3 name(s) can be reverted. (check/debug mode)\n");
    EXPECT_EQ(dir.Tree(), (Names{"readme.txt", "sub/", "sub/notes.txt"}));
    EXPECT_EQ(Journals().size(), 1u);

    // A file taken away since the run is reported and left out.
    unlink((dir.path() + "/readme.txt").c_str());
    RunResult undo = RunZarnBinary({"--undo"}, Opts(dir.path()));
    EXPECT_EQ(undo.status, 0);
    EXPECT_EQ(undo.err, " readme.txt          => (Unable to change!)\n");
    EXPECT_NE(undo.out.find("\n TOTAL 2 name(s) have been reverted.\n\a Unable to change 1 name(s)!\n"),
              std::string::npos)
        << undo.out;
    EXPECT_EQ(dir.Tree(), (Names{"SUB/", "SUB/NOTES.TXT"}));
    EXPECT_EQ(Journals().size(), 2u);
}

TEST_F(JournalE2E, UndoOfAGivenJournalAndWithoutAny)
{
    ScratchDir dir;
    RunResult none = RunZarnBinary({"--undo"}, Opts(dir.path()));
    EXPECT_EQ(none.status, 2);
    EXPECT_NE(none.err.find("no journal to undo"), std::string::npos) << none.err;
    RunResult missing = RunZarnBinary({"--undo=/nonexistent/j"}, Opts(dir.path()));
    EXPECT_EQ(missing.status, 2);
    EXPECT_NE(missing.err.find("/nonexistent/j: No such file or directory"), std::string::npos)
        << missing.err;

    dir.Make("A.TXT");
    ASSERT_EQ(RunZarnBinary({"-qq", "A.TXT"}, Opts(dir.path())).status, 0);
    dir.Make("B.TXT");
    ASSERT_EQ(RunZarnBinary({"-qq", "B.TXT"}, Opts(dir.path())).status, 0);
    Names journals = Journals();
    ASSERT_EQ(journals.size(), 2u);
    // The first run's journal, not the latest.
    RunResult r = RunZarnBinary({"-qq", "--undo=" + state.path() + "/zarn/" + journals[0]}, Opts(dir.path()));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(dir.List(), (Names{"A.TXT", "b.txt"}));
}

// The journal reads with cat: one record per line, every awkward byte of a
// name escaped.  Check mode, --no-journal (also from the option variable)
// and a run that renames nothing leave none.
TEST_F(JournalE2E, JournalIsOneLinePerRecordAndOnlyRealRunsWriteOne)
{
    ScratchDir dir;
    dir.Make("MY FILE\nTWO.TXT", "x");
    ASSERT_EQ(RunZarnBinary({"-c", "*"}, Opts(dir.path())).status, 0);
    ASSERT_EQ(RunZarnBinary({"-qq", "--no-journal", "NOTHING*"}, Opts(dir.path())).status, 0);
    ASSERT_EQ(RunZarnBinary({"-qq", "nothing*"}, Opts(dir.path())).status, 0);
    EXPECT_EQ(Journals(), Names{});
    RunOptions viaVariable = Opts(dir.path());
    viaVariable.env.push_back({"ZARNOPT", "--no-journal"});
    ASSERT_EQ(RunZarnBinary({"-qq", "-u", "*"}, viaVariable).status, 0);
    EXPECT_EQ(Journals(), Names{});
    EXPECT_EQ(dir.List(), Names{"MY FILE\nTWO.TXT"});

    RunResult r = RunZarnBinary({"-qq", "*"}, Opts(dir.path()));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(dir.List(), Names{"my file\ntwo.txt"});
    std::string text = LatestJournal();
    struct stat entry;
    ASSERT_EQ(stat((dir.path() + "/my file\ntwo.txt").c_str(), &entry), 0);
    size_t at = text.find("\ndir " + dir.RealPath() + "/ ");
    ASSERT_NE(at, std::string::npos) << text;
    EXPECT_EQ(text.find("\nmv 1 f " + std::to_string(entry.st_ino) + " MY\\x20FILE\\x0aTWO.TXT my\\x20file\\x0atwo.txt\n"),
              text.find('\n', at + 1))
        << text;
    EXPECT_EQ(text.substr(text.size() - 9), "ok 1\nend\n");
    struct stat st;
    ASSERT_EQ(stat((state.path() + "/zarn").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

// A state directory the run cannot write: one warning, the run goes on.
TEST_F(JournalE2E, UnwritableStateDirectoryGivesOneWarning)
{
    ScratchDir dir;
    dir.Make("A.TXT");
    dir.Make("B.TXT");
    RunOptions opts;
    opts.cwd = dir.path();
    opts.env = {{"XDG_STATE_HOME", "/proc/zarn-cannot-be-here"}};
    RunResult r = RunZarnBinary({"-qq", "*"}, opts);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_NE(r.err.find("no journal is written"), std::string::npos) << r.err;
    EXPECT_EQ(dir.List(), (Names{"a.txt", "b.txt"}));
}
