// Undo and the journal as an attacker or an unlucky user meets them: a file
// named to --undo that is no journal, journals crafted to act outside the
// tree, entries that took a renamed entry's name, an undo cut short, runs
// that changed nothing, a home that does not exist, a FIFO or a huge file
// for a journal, a journal folder that cannot be listed.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "journal/journal.h"
#include "zarn_run.h"

namespace {

using Names = std::vector<std::string>;

class UndoSafety : public ::testing::Test {
protected:
    RunOptions Opts(const std::string& cwd) const { return InFolder(cwd, state.path()); }
    RunResult Zarn(const std::vector<std::string>& args) { return RunZarnBinary(args, Opts(tree.path())); }
    Names Journals() const { return state.List("zarn"); }
    // The report lines of an undo, without the banner, the journal line
    // and the summary, which say "can be" where the real one says "have been".
    static std::string Lines(const RunResult& r)
    {
        std::string out = AfterBanner(r.out);
        size_t total = out.find("\n TOTAL ");
        size_t reverting = out.find("Reverting ");
        size_t start = reverting == std::string::npos ? 0 : out.find('\n', reverting) + 1;
        return out.substr(start, total - start) + "|" + r.err;
    }

    ScratchDir tree, state;
};

void WriteFile(const std::string& path, const std::string& content)
{
    FILE* f = fopen(path.c_str(), "wb");
    ASSERT_TRUE(f);
    fwrite(content.data(), 1, content.size(), f);
    fclose(f);
}

}  // namespace

// A file named to --undo is only ever read, and check mode writes nothing.
TEST_F(UndoSafety, TheFileNamedIsNeverWritten)
{
    const std::string image = "DATA" + std::string(100000, '\0');
    tree.Make("disk.img", image);
    for (const char* mode : {"-c", "-q"}) {
        RunResult r = Zarn({mode, "--undo=disk.img"});
        EXPECT_EQ(r.status, 2) << r.err;
        EXPECT_NE(r.err.find("disk.img: line 1: not a zarn journal"), std::string::npos) << r.err;
        EXPECT_EQ(FileContent(tree.path() + "/disk.img"), image);
    }
    // A journal of a killed run, zero bytes after its last record, as well.
    tree.Make("A");
    struct stat a;
    ASSERT_EQ(stat((tree.path() + "/A").c_str(), &a), 0);
    const std::string journal = "zarn-journal 2 pid 1 time 2199-01-01T00:00:00.000000000Z version 1\ndir " +
                                tree.RealPath() + "/\nmv 1 f " + std::to_string(a.st_ino) + " a A\nok 1\n" +
                                std::string(4096, '\0');
    tree.Make("j", journal);
    RunResult r = Zarn({"-qq", "--undo=j"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(FileContent(tree.path() + "/j"), journal);
    EXPECT_EQ(tree.List(), (Names{"a", "disk.img", "j"}));
}

// Undo takes only what the writer makes: anything else is error 2 naming
// the file and the line, and nothing at all is touched, not even the
// sound steps before it.
TEST_F(UndoSafety, CraftedJournalsAreRefusedWholeAndTouchNothing)
{
    ScratchDir victim;
    victim.Make("SECRET", "s");
    const std::string top = tree.RealPath() + "/";
    const std::string victimDir = victim.RealPath() + "/";
    const std::string head = "zarn-journal 2 pid 1 time 2199-01-01T00:00:00.000000000Z version 1\n";
    const std::string head4 = "zarn-journal 4 pid 1 time 2199-01-01T00:00:00.000000000Z version 1\n";
    // INODE stands for the inode of the entry the sound step renamed.
    const std::string sound = "dir " + top + "\nmv 1 f INODE A a\nok 1\n";
    struct Case {
        std::string text;
        size_t line;
    };
    const Case cases[] = {
        // Names that reach outside their directory.
        {head + sound + "mv 2 f - ..\\x2fvictim\\x2fsecret ..\\x2fvictim\\x2fSECRET\nok 2\n", 5},
        {head + sound + "mv 2 f - secret\\x00.bak SECRET\nok 2\n", 5},
        {head + sound + "mv 2 f - .. x\nok 2\n", 5},
        // Directories that are not absolute and plain, or none at all.
        {head + sound + "dir " + top + "../" + victimDir.substr(1) + "\n", 5},
        {head + sound + "dir victim/\n", 5},
        {head + "mv 1 f - secret SECRET\nok 1\n", 2},
        // No header, not a journal at all, nothing.
        {"dir " + victimDir + "\nmv 1 f - secret SECRET\nok 1\n", 1},
        {"root:x:0:0:root:/root:/bin/bash\n", 1},
        {std::string("\x7f" "ELF\x02\x01\x01\0\0\0\n", 11), 1},
        {"", 1},
        {head, 0},   // a header and nothing else: nothing to revert
        // Unknown kinds, out of order, marks twice, after the end.
        {head + sound + "rm 2 f - a\n", 5},
        {head + sound + "mv 3 f - B b\n", 5},
        {head + sound + "ok 1\n", 5},
        {head + sound + "ok 7\n", 5},
        {head + sound + "end\nmv 2 f - B b\n", 6},
        {head + sound + "mv 2 f - B b", 0},   // cut short by a kill: no record
        {head + sound + "mv\n2 f - B b\nok 2\n", 5},
        {head + sound + "mv 2 f - " + std::string(70000, 'b') + " B\n", 5},
        // Bytes after the zeros that end a killed writer's journal.
        {head + sound + std::string("\0\0x\n", 4), 5},
        // The journal directory itself, or what is in it.
        {head + sound + "dir " + state.RealPath() + "/\nmv 2 d - zarn ZARN\nok 2\n", 6},
        {head + sound + "dir " + state.RealPath() + "/zarn/\nmv 2 f - x X\nok 2\n", 5},
        // A stop is followed by the end alone; a run reverts one journal;
        // neither record is of the forms before.
        {head4 + "stop SIGINT\nend\n", 0},
        {head4 + "stop SIGINT\ndir " + top + " -\n", 3},
        {head4 + "undo /s/1\nredo /s/2\n", 3},
        {head + sound + "stop SIGINT\nend\n", 5},
        {head + "redo /s/2\n", 2},
    };
    for (const Case& c : cases) {
        tree.Make("a", "a");
        struct stat a;
        ASSERT_EQ(stat((tree.path() + "/a").c_str(), &a), 0);
        std::string text = c.text;
        size_t at = text.find("INODE");
        if (at != std::string::npos) text.replace(at, 5, std::to_string(a.st_ino));
        WriteFile(tree.path() + "/j", text);
        RunResult r = Zarn({"-qq", "--undo=j"});
        if (c.line == 0) {
            EXPECT_EQ(r.status, 0) << c.text << r.err;
            unlink((tree.path() + "/A").c_str());
        } else {
            EXPECT_EQ(r.status, 2) << c.text;
            EXPECT_NE(r.err.find("j: line " + std::to_string(c.line) + ": not a zarn journal"),
                      std::string::npos)
                << c.text << r.err;
            EXPECT_EQ(tree.List(), (Names{"a", "j"})) << c.text;
        }
        EXPECT_EQ(victim.List(), Names{"SECRET"}) << c.text;
        unlink((tree.path() + "/a").c_str());
    }
}

// Words beside --undo are no targets: they would be dropped in silence.
TEST_F(UndoSafety, TargetsBesideUndoAreAnError)
{
    tree.Make("X1");
    ASSERT_EQ(Zarn({"-qq", "-l", "*"}).status, 0);
    for (const Names& args : {Names{"--undo", "j"}, Names{"-c", "--undo", "X*"}}) {
        RunResult r = Zarn(args);
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find("--undo takes no targets; a journal is given as --undo=FILE"), std::string::npos)
            << r.err;
    }
    EXPECT_EQ(tree.List(), Names{"x1"});
}

// An entry that took the renamed one's name since is another entry: undo
// leaves it alone with a failure line.
TEST_F(UndoSafety, UndoLeavesAnEntryThatOnlyTookTheName)
{
    tree.Make("REPORT", "old");
    ASSERT_EQ(Zarn({"-qq", "-l", "*"}).status, 0);
    unlink((tree.path() + "/report").c_str());
    tree.Make("report", "new");
    for (const Names& args : {Names{"-c", "--undo"}, Names{"--undo"}}) {
        RunResult r = Zarn(args);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, " report              => (Unable to change!)\n") << args[0];
    }
    EXPECT_EQ(tree.List(), Names{"report"});
    EXPECT_EQ(FileContent(tree.path() + "/report"), "new");
}

// Check mode prints the lines the real undo prints, also where earlier
// reverts free or fill names and where attribute writes are reverted on
// entries that a later step renames back.
TEST_F(UndoSafety, CheckModeOfUndoPredictsTheUndo)
{
    tree.Make("GONE");
    tree.Make("TAKEN");
    tree.Make("KEPT");
    tree.Make("SWAP1", "1");
    ASSERT_EQ(Zarn({"-qq", "-l", "*"}).status, 0);
    unlink((tree.path() + "/gone").c_str());
    tree.Make("TAKEN");
    RunResult check = Zarn({"-c", "--undo"});
    RunResult real = Zarn({"--undo"});
    EXPECT_EQ(Lines(check), Lines(real));
    EXPECT_NE(real.err.find(" gone"), std::string::npos) << real.err;
    EXPECT_NE(real.err.find(" taken"), std::string::npos) << real.err;
    EXPECT_EQ(tree.List(), (Names{"KEPT", "SWAP1", "TAKEN", "taken"}));

    // Long names written and entries renamed after them, in one run.
    ScratchDir d;
    const std::string value = std::string("\xFD\xFF\x09\x00", 4) + "LONG.NAME";
    d.Make("SUB/FILE.TXT");
    if (setxattr((d.path() + "/SUB/FILE.TXT").c_str(), "user..LONGNAME", value.data(), value.size(), 0) != 0)
        GTEST_SKIP() << "no user extended attributes here";
    ASSERT_EQ(RunZarnBinary({"-qq", "-L+", "-a", "-r", "*"}, Opts(d.path())).status, 0);
    check = RunZarnBinary({"-c", "--undo"}, Opts(d.path()));
    real = RunZarnBinary({"--undo"}, Opts(d.path()));
    EXPECT_EQ(Lines(check), Lines(real));
    EXPECT_EQ(real.err, "");
    EXPECT_EQ(d.Tree(), (Names{"SUB/", "SUB/FILE.TXT"}));
}

// A run whose every rename failed changed nothing: it keeps no journal, so
// undo reverts the run before it.
TEST_F(UndoSafety, ARunThatChangedNothingKeepsNoJournal)
{
    tree.Make("ONE.TXT", "1");
    ASSERT_EQ(Zarn({"-qq", "*"}).status, 0);
    tree.Make("README", "2");
    tree.Make("readme", "3");
    RunResult failed = Zarn({"*"});
    ASSERT_EQ(failed.status, 0);
    ASSERT_NE(failed.err.find("README"), std::string::npos) << failed.err;
    EXPECT_EQ(Journals().size(), 1u);
    ASSERT_EQ(Zarn({"-qq", "--undo"}).status, 0);
    EXPECT_EQ(tree.List(), (Names{"ONE.TXT", "README", "readme"}));
}

// The journal's folders are made below an existing home only, and the
// warning names what stood in the way.
TEST_F(UndoSafety, NoStateFoldersBelowAMissingHome)
{
    ScratchDir home;
    tree.Make("CAPS");
    struct Case {
        std::vector<std::pair<std::string, std::string>> env;
        std::string named;
    };
    const Case cases[] = {
        {{{"HOME", home.path() + "/nonexistent"}}, home.path() + "/nonexistent"},
        {{{"XDG_STATE_HOME", "/proc/nope"}}, "/proc/nope"},
        {{{"XDG_STATE_HOME", "relative"}, {"HOME", home.path() + "/gone"}}, home.path() + "/gone"},
    };
    for (const Case& c : cases) {
        RunOptions opts;
        opts.cwd = tree.path();
        opts.env = c.env;
        RunResult r = RunZarnBinary({"-qq", "-l", "C*"}, opts);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_NE(r.err.find("no journal is written (" + c.named + ": No such file or directory)"),
                  std::string::npos)
            << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        EXPECT_EQ(tree.List(), Names{"caps"});
        RunZarnBinary({"-qq", "-u", "c*"}, opts);
    }
    EXPECT_EQ(home.List(), Names{});
}

// An undo killed at any instant is finished by the next one: the tree ends
// as it was before the run, whatever the instant.  Also after a run with
// two workers over many folders, whose journal holds the renames of
// several folders at once, folders renamed among them.
struct CutShortCase {
    const char* name;
    std::vector<std::string> run;   // the run that the undo reverts
    int folders;                    // the files are spread over folders D0, D1, ...; 0: none
};

// Named in test listings by its name, not its bytes.
void PrintTo(const CutShortCase& c, std::ostream* os) { *os << c.name; }

class AnUndoCutShort : public UndoSafety, public ::testing::WithParamInterface<CutShortCase> {};

TEST_P(AnUndoCutShort, IsFinishedByTheNext)
{
    const CutShortCase& c = GetParam();
    const int count = 5000;
    auto path = [&](int i) {
        const std::string file = "F" + std::to_string(i) + ".TXT";
        return c.folders == 0 ? file : "D" + std::to_string(i % c.folders) + "/" + file;
    };
    for (int i = 0; i < count; i++) tree.Make(path(i), std::to_string(i));
    const Names before = tree.Tree();
    std::mt19937 random(7);
    int kills = 0;
    for (int round = 0; round < 40 && kills < 10; round++) {
        ASSERT_EQ(Zarn(c.run).status, 0);
        ASSERT_EQ(FileContent(tree.path() + "/" + (c.folders == 0 ? "f0.txt" : "d0/f0.txt")), "0");
        // timeout kills the undo after 1 to 60 ms, at a point of its own;
        // an undo that ends first needs no finishing (124: it ended as the
        // time ran out).  In the foreground it kills zarn alone and waits
        // for it: otherwise it kills its whole group, itself too, and zarn
        // may still hold its journal when the next run starts.
        char after[16];
        snprintf(after, sizeof after, "0.%03u", static_cast<unsigned>(1 + random() % 60));
        RunResult cut = RunProcess("/usr/bin/timeout",
                                   {"timeout", "--foreground", "-s", "KILL", after, ZARN_BINARY, "-qq", "--undo"},
                                   {"PATH=/usr/bin:/bin", "XDG_STATE_HOME=" + state.path()}, tree.path());
        ASSERT_TRUE(cut.status == 0 || cut.status == 124 || cut.status == 137) << cut.status << cut.err;
        if (cut.status == 137) {
            kills++;
            RunResult finish = Zarn({"-qq", "--undo"});
            ASSERT_EQ(finish.status, 0) << finish.err;
        }
        ASSERT_EQ(tree.Tree(), before) << "round " << round << " killed after " << after;
        for (int i = 0; i < count; i += 997) ASSERT_EQ(FileContent(tree.path() + "/" + path(i)), std::to_string(i));
    }
    EXPECT_EQ(kills, 10);
}

INSTANTIATE_TEST_SUITE_P(UndoSafety, AnUndoCutShort,
                         ::testing::Values(CutShortCase{"OneFolder", {"-qq", "*"}, 0},
                                           CutShortCase{"TwoWorkers", {"--jobs=2", "-qq", "-a", "-r", "*"}, 20}),
                         [](const ::testing::TestParamInfo<CutShortCase>& info) { return info.param.name; });

// A step whose folder cannot be reached (a stick not mounted, a folder
// moved away) stays in its journal, said on every run, until a run can
// reach it and put the entry back.
TEST_F(UndoSafety, RecoveryWaitsForAFolderOutOfReach)
{
    ScratchDir away;
    tree.Make("d13/.zarn-999999-1", "data");
    const std::string dir = tree.RealPath() + "/d13/";
    state.Make("zarn/0000000001.journal", "zarn-journal 2 pid 999999 time - version 1\ndir " + dir +
                                              "\nmv2 1 f - A .zarn-999999-1 a\n");
    ASSERT_EQ(rename((tree.path() + "/d13").c_str(), (away.path() + "/d13").c_str()), 0);
    for (int run = 0; run < 2; run++) {
        RunResult r = RunZarnBinary({"-qq", "-l", "NOTHING*"}, Opts(away.path()));
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, "zarn: " + dir + ".zarn-999999-1 cannot be reached; its journal keeps it for a later run\n");
    }
    ASSERT_EQ(rename((away.path() + "/d13").c_str(), (tree.path() + "/d13").c_str()), 0);
    RunResult r = RunZarnBinary({"-qq", "-l", "NOTHING*"}, Opts(away.path()));
    EXPECT_EQ(r.err, "zarn: recovered " + dir + ".zarn-999999-1 => " + dir + "a\n");
    EXPECT_EQ(tree.List("d13"), Names{"a"});
    EXPECT_EQ(FileContent(tree.path() + "/d13/a"), "data");
}

// --history lists what can be undone: each kept journal, newest first, with
// its time, state, counts, folder and command line, and which one an undo
// reverted.
TEST_F(UndoSafety, HistoryListsTheRunsAndTheirUndo)
{
    tree.Make("ONE");
    ASSERT_EQ(Zarn({"-qq", "-l", "O*"}).status, 0);
    ASSERT_EQ(Zarn({"-qq", "--undo"}).status, 0);
    RunResult r = Zarn({"--history"});
    EXPECT_EQ(r.status, 0) << r.err;
    const Names journals = Journals();
    ASSERT_EQ(journals.size(), 2u);
    const std::string dir = state.RealPath() + "/zarn/";
    const std::string first = dir + journals[0];
    const std::string second = dir + journals[1];
    EXPECT_EQ(r.out.rfind(second + "  <- next --redo\n    ", 0), 0u) << r.out;
    EXPECT_NE(r.out.find("\n" + first + "\n    "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("  run: done, 1 changed, 0 failed, undone\n    in " + tree.RealPath() + ": " ZARN_BINARY
                         " -qq -l 'O*'\n"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("  undo: done, 1 changed, 0 failed\n    reverts " + first + "\n"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("zarn  Ver"), std::string::npos) << r.out;
}

namespace {

// zarn run as by RunZarnBinary, killed when it takes longer than a few
// seconds (status 137): what waits on a FIFO ends as a failure.
RunResult ZarnWithin(const std::vector<std::string>& args, const std::string& cwd, const std::string& stateHome)
{
    std::vector<std::string> argv = {"timeout", "-s", "KILL", "20", ZARN_BINARY};
    argv.insert(argv.end(), args.begin(), args.end());
    return RunProcess("/usr/bin/timeout", argv,
                      {"PATH=/usr/bin:/bin", "LC_ALL=C", "XDG_STATE_HOME=" + stateHome}, cwd);
}

}  // namespace

// A FIFO that took a journal's name is no journal: a run, --history and
// --undo pass it by or say so, and nothing waits for a writer to come.
TEST_F(UndoSafety, AFifoAmongTheJournalsHoldsNothingUp)
{
    const std::string dir = state.path() + "/zarn/";
    state.Make("zarn/");
    ASSERT_EQ(mkfifo((dir + "0000000050.journal").c_str(), 0600), 0);
    tree.Make("A.TXT");
    RunResult run = ZarnWithin({"-qq", "A.TXT"}, tree.path(), state.path());
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(tree.List(), Names{"a.txt"});
    // The newest name of all: undo reverts the newest journal.
    const std::string fifo = dir + "0000000099.journal";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);

    RunResult history = ZarnWithin({"--history"}, tree.path(), state.path());
    EXPECT_EQ(history.status, 0) << history.err;
    EXPECT_NE(history.out.find(fifo + "\n    cannot be read: not a regular file\n"), std::string::npos)
        << history.out;
    EXPECT_NE(history.out.find("run: done, 1 changed, 0 failed"), std::string::npos) << history.out;

    RunResult undo = ZarnWithin({"-qq", "--undo"}, tree.path(), state.path());
    EXPECT_EQ(undo.status, 0) << undo.err;
    EXPECT_EQ(tree.List(), Names{"A.TXT"});

    RunResult named = ZarnWithin({"-qq", "--undo=" + fifo}, tree.path(), state.path());
    EXPECT_EQ(named.status, 2);
    EXPECT_NE(named.err.find(fifo + ": not a regular file"), std::string::npos) << named.err;
}

// A file larger than any journal is refused from its size, before a byte
// of it is read; a sparse one takes no disk.
TEST_F(UndoSafety, AFileTooLargeForAJournalIsRefusedUnread)
{
    tree.Make("big");
    ASSERT_EQ(truncate((tree.path() + "/big").c_str(), JOURNAL_MAX_BYTES + 1), 0);
    RunResult r = ZarnWithin({"-qq", "--undo=big"}, tree.path(), state.path());
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("big: too large to be a zarn journal"), std::string::npos) << r.err;
}

// A journal folder that exists but cannot be listed (made by a run as
// root, or mode -wx) may hold journals: --history and --undo end with
// error 2 naming it, and a run writes no journal it could not find again.
TEST_F(UndoSafety, AnUnlistableJournalFolderIsAnError)
{
    RunOptions opts = Opts(tree.path());
    const std::string dir = state.path() + "/zarn/";
    state.Make("zarn/");
    tree.Make("CAPS");
    if (geteuid() == 0) {
        if (access("/usr/bin/setpriv", X_OK) != 0) GTEST_SKIP() << "needs setpriv to run as another user";
        opts.unprivileged = true;
        ASSERT_EQ(chown(dir.c_str(), 65534, 65534), 0);
        ASSERT_EQ(chown(tree.path().c_str(), 65534, 65534), 0);
    }
    ASSERT_EQ(chmod(dir.c_str(), 0300), 0);
    for (const char* what : {"--history", "--undo"}) {
        RunResult r = RunZarnBinary({what}, opts);
        EXPECT_EQ(r.status, 2) << what;
        EXPECT_NE(r.err.find(dir + ": Permission denied"), std::string::npos) << what << r.err;
    }
    RunResult run = RunZarnBinary({"-qq", "-l", "C*"}, opts);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "zarn: no journal is written (" + dir + ": Permission denied); the run goes on without one\n");
    EXPECT_EQ(tree.List(), Names{"caps"});
    chmod(dir.c_str(), 0700);
    EXPECT_EQ(state.List("zarn"), Names{});
}

// Whether a running zarn writes a journal is asked, with a lock held for
// an instant, only of the journal folder's files, however they are named;
// a file the user keeps elsewhere is only read, also while another
// program holds a lock on it.
TEST_F(UndoSafety, OnlyTheJournalFolderIsAskedWhetherInUse)
{
    tree.Make("A");
    struct stat a;
    ASSERT_EQ(stat((tree.path() + "/A").c_str(), &a), 0);
    const std::string text = "zarn-journal 2 pid 1 time 2199-01-01T00:00:00.000000000Z version 1\ndir " +
                             tree.RealPath() + "/\nmv 1 f " + std::to_string(a.st_ino) + " a A\nok 1\n";
    const std::string kept = state.path() + "/zarn/0000000001.journal";
    state.Make("zarn/0000000001.journal", text);
    tree.Make("j", text);
    ASSERT_EQ(symlink(kept.c_str(), (tree.path() + "/link").c_str()), 0);
    int held[2];
    for (int i = 0; i < 2; i++) {
        held[i] = open((i == 0 ? kept : tree.path() + "/j").c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(held[i], 0);
        ASSERT_EQ(flock(held[i], LOCK_EX), 0);
    }
    for (const std::string& arg : Names{"--undo", "--undo=" + kept, "--undo=link",
                                        "--undo=" + state.path() + "/zarn/../zarn/0000000001.journal"}) {
        RunResult r = Zarn({"-qq", arg});
        EXPECT_EQ(r.status, 2) << arg;
        EXPECT_NE(r.err.find("in use by a running zarn"), std::string::npos) << arg << r.err;
    }
    EXPECT_EQ(tree.List(), (Names{"A", "j", "link"}));
    RunResult r = Zarn({"-qq", "--undo=j"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(tree.List(), (Names{"a", "j", "link"}));
    for (int fd : held) close(fd);
}
