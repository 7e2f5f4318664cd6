// The journal at its edges: a state folder that fills up mid-run, a medium
// swapped for another under the same folder, an undo cut short that later
// runs append to, an attribute written back to an entry made since, a size
// bound over many runs, and journals whose checks cannot be made.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "zarn_run.h"

namespace {

using Names = std::vector<std::string>;

class JournalEdges : public ::testing::Test {
protected:
    RunResult Zarn(const std::vector<std::string>& args, const std::string& cwd = "")
    {
        return RunZarnBinary(args, InFolder(cwd.empty() ? tree.path() : cwd, state.path()));
    }
    Names Journals() const { return state.List("zarn"); }
    std::string JournalText(const std::string& name) const { return FileContent(state.path() + "/zarn/" + name); }
    static bool Root() { return geteuid() == 0; }
    static uint64_t Inode(const std::string& path)
    {
        struct stat st;
        return stat(path.c_str(), &st) == 0 ? static_cast<uint64_t>(st.st_ino) : 0;
    }

    ScratchDir tree, state;
};

// Mounts and unmounts for a test, undone when it ends.
class Mounts {
public:
    ~Mounts()
    {
        for (size_t i = points.size(); i-- > 0;) Unmount(points[i]);
    }
    bool Mount(const std::string& args, const std::string& point)
    {
        if (system(("mount " + args + " " + point + " 2>/dev/null").c_str()) != 0) return false;
        points.push_back(point);
        return true;
    }
    void Unmount(const std::string& point)
    {
        for (size_t i = 0; i < points.size(); i++) {
            if (points[i] != point) continue;
            EXPECT_EQ(system(("umount " + point).c_str()), 0) << point;
            points.erase(points.begin() + static_cast<long>(i));
            return;
        }
    }

private:
    std::vector<std::string> points;
};

}  // namespace

// A journal that cannot be written whole is no journal: the run goes on
// with the warning and leaves none, so no undo reverts half of it.
TEST_F(JournalEdges, AJournalOnAFullDiskIsRemoved)
{
    if (!Root()) GTEST_SKIP() << "needs root to mount a small tmpfs";
    Mounts mounts;
    state.Make("zarn/");
    // Room for the journal's first stretch (256 KiB) but not its second.
    if (!mounts.Mount("-t tmpfs -o size=300k,mode=0700 zarn-test", state.path() + "/zarn"))
        GTEST_SKIP() << "cannot mount a tmpfs";
    const int count = 8000;
    for (int i = 0; i < count; i++) tree.Make("F" + std::to_string(i) + ".TXT");
    RunResult r = Zarn({"-qq", "*"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("no journal is written ("), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("No space left on device); the run goes on without one"), std::string::npos) << r.err;
    EXPECT_EQ(tree.List()[0], "f0.txt");
    EXPECT_EQ(tree.List().size(), static_cast<size_t>(count));
    EXPECT_EQ(Journals(), Names{});
    RunResult undo = Zarn({"-qq", "--undo"});
    EXPECT_EQ(undo.status, 2);
    EXPECT_NE(undo.err.find("no journal to undo"), std::string::npos) << undo.err;
    EXPECT_EQ(tree.List()[0], "f0.txt");
}

// Two media made alike give their entries the same inode numbers: undo
// reverts only on the medium its run renamed on.
TEST_F(JournalEdges, UndoLeavesAnotherMediumAtTheSameFolderAlone)
{
    if (!Root()) GTEST_SKIP() << "needs root to mount images";
    if (system("command -v mkfs.ext4 >/dev/null") != 0) GTEST_SKIP() << "no mkfs.ext4";
    ScratchDir images;
    const std::string a = images.path() + "/a.img", b = images.path() + "/b.img";
    for (const std::string& image : {a, b})
        ASSERT_EQ(system(("truncate -s 4M " + image + " && mkfs.ext4 -q -F " + image + " 2>/dev/null").c_str()), 0);
    const std::string point = tree.path() + "/stick";
    tree.Make("stick/");
    Mounts mounts;
    // B first: its entry is older than the run, as a real stick's would be.
    if (!mounts.Mount("-o loop " + b, point)) GTEST_SKIP() << "cannot mount a loop image";
    tree.Make("stick/readme.txt", "B");
    const uint64_t inodeOnB = Inode(point + "/readme.txt");
    mounts.Unmount(point);
    ASSERT_TRUE(mounts.Mount("-o loop " + a, point));
    tree.Make("stick/README.TXT", "A");
    if (Inode(point + "/README.TXT") != inodeOnB) GTEST_SKIP() << "the two images number their entries apart";
    ASSERT_EQ(Zarn({"-qq", "*"}, point).status, 0);
    EXPECT_EQ(tree.List("stick"), (Names{"lost+found", "readme.txt"}));
    mounts.Unmount(point);

    ASSERT_TRUE(mounts.Mount("-o loop " + b, point));
    for (const char* mode : {"-c", "-q"}) {
        RunResult r = Zarn({mode, "--undo"});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_NE(r.err.find(tree.RealPath() + "/stick/ is on another file system than the one the run renamed on;"
                             " nothing on it is reverted\n"),
                  std::string::npos)
            << r.err;
        EXPECT_NE(r.out.find("Unable to change 1 name(s)!"), std::string::npos) << r.out;
        EXPECT_EQ(tree.List("stick"), (Names{"lost+found", "readme.txt"}));
    }
    mounts.Unmount(point);

    // Its own medium back: the undo reverts.
    ASSERT_TRUE(mounts.Mount("-o loop " + a, point));
    RunResult r = Zarn({"-qq", "--undo"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(tree.List("stick"), (Names{"README.TXT", "lost+found"}));
    EXPECT_EQ(FileContent(point + "/README.TXT"), "A");
}

// An undo cut short stays unfinished whatever later runs append to its
// journal, and the next --undo finishes it before anything else.
TEST_F(JournalEdges, AnUndoCutShortStaysUnfinishedAfterOtherRuns)
{
    for (const char* name : {"A.TXT", "B.TXT", "C.TXT"}) tree.Make(name, name);
    tree.Make("other/X.TXT");
    ASSERT_EQ(Zarn({"-qq", "*.TXT"}).status, 0);
    ASSERT_EQ(Journals().size(), 1u);
    const std::string run = state.RealPath() + "/zarn/" + Journals()[0];
    // What an undo killed after its first revert leaves: that revert made
    // and marked, no end.
    ASSERT_EQ(rename((tree.path() + "/c.txt").c_str(), (tree.path() + "/C.TXT").c_str()), 0);
    state.Make("zarn/0000000002.journal", "zarn-journal 2 pid 999999 time 2026-01-01T00:00:00.000000000Z version x\n"
                                          "undo " + run + "\ndir " + tree.RealPath() + "/\nmv 1 f " +
                                          std::to_string(Inode(tree.path() + "/C.TXT")) + " c.txt C.TXT\nok 1\n");
    // Another run: its recovery marks the cut undo as having nothing open.
    ASSERT_EQ(Zarn({"-qq", "*"}, tree.path() + "/other").status, 0);
    ASSERT_EQ(Journals().size(), 3u);
    EXPECT_NE(JournalText("0000000002.journal").find("\nrecovered\n"), std::string::npos);

    RunResult history = Zarn({"--history"});
    const std::string cut = state.RealPath() + "/zarn/0000000002.journal";
    EXPECT_NE(history.out.find(cut + "  <- next --undo and --redo\n"), std::string::npos) << history.out;
    EXPECT_NE(history.out.find("  undo: cut short, 1 changed, 0 failed\n    reverts " + run + "\n"), std::string::npos)
        << history.out;
    RunResult undo = Zarn({"-qq", "--undo"});
    EXPECT_EQ(undo.status, 0) << undo.err;
    EXPECT_NE(undo.err.find("finishing the undo of " + run + ", which was cut short"), std::string::npos) << undo.err;
    EXPECT_EQ(tree.List(), (Names{"A.TXT", "B.TXT", "C.TXT", "other"}));
    EXPECT_EQ(tree.List("other"), Names{"x.txt"});
    // The finish is written on in the cut undo's own form, and reads back.
    history = Zarn({"--history"});
    EXPECT_NE(history.out.find("  undo: done, 3 changed, 0 failed\n    reverts " + run + "\n"), std::string::npos)
        << history.out;
    EXPECT_EQ(history.out.find("cut short"), std::string::npos) << history.out;
}

// An attribute is written back only to the entry it was written to: a file
// made since under the same name, with the same value, is another's.
TEST_F(JournalEdges, UndoOfALongNameLeavesAnEntryMadeSince)
{
    const std::string attr = "user..LONGNAME";
    auto value = [](const std::string& text) {
        return std::string("\xFD\xFF", 2) + static_cast<char>(text.size()) + '\0' + text;
    };
    tree.Make("X");
    const std::string before = value("README.TXT"), after = value("readme.txt");
    if (setxattr((tree.path() + "/X").c_str(), attr.c_str(), before.data(), before.size(), 0) != 0)
        GTEST_SKIP() << "no user extended attributes here";
    ASSERT_EQ(Zarn({"-qq", "-L", "*"}).status, 0);
    ASSERT_EQ(unlink((tree.path() + "/X").c_str()), 0);
    tree.Make("X", "another");
    ASSERT_EQ(setxattr((tree.path() + "/X").c_str(), attr.c_str(), after.data(), after.size(), 0), 0);
    RunResult r = Zarn({"--undo"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("(Unable to change!)"), std::string::npos) << r.err;
    char now[64];
    ssize_t n = getxattr((tree.path() + "/X").c_str(), attr.c_str(), now, sizeof now);
    EXPECT_EQ(std::string(now, n > 0 ? static_cast<size_t>(n) : 0), after);
}

// The bytes kept hold after each run, counting the run's own journal at
// its full size.
TEST_F(JournalEdges, TheSizeBoundHoldsAfterEveryRun)
{
    // Journals of some 700 KiB: two and a journal as it opens fit in 2 MiB,
    // three do not.
    const std::string pad(100, 'N');
    for (int i = 0; i < 3000; i++) tree.Make(pad + std::to_string(i));
    RunOptions opts = InFolder(tree.path(), state.path());
    opts.env.push_back({"ZARN_JOURNAL_SIZE", "2"});
    for (int run = 0; run < 6; run++) {
        ASSERT_EQ(RunZarnBinary({"-qq", run % 2 ? "-u" : "-l", "*"}, opts).status, 0);
        int64_t total = 0;
        const Names journals = Journals();
        for (const std::string& name : journals) total += static_cast<int64_t>(JournalText(name).size());
        EXPECT_GT(JournalText(journals.back()).size(), 700000u);
        EXPECT_TRUE(total <= (2 << 20) || journals.size() == 1) << run << ": " << total;
    }
}

// Files named like journals that are not ours (here: garbage) are never
// removed, so they never count against the journals kept, and every run
// says so in one line.
TEST_F(JournalEdges, FilesThatAreNoJournalsDoNotPushTheJournalsOut)
{
    for (int i = 1; i <= 25; i++) {
        char name[32];
        snprintf(name, sizeof name, "zarn/%010d.journal", i);
        state.Make(name, "not a journal\n");
    }
    tree.Make("A");
    for (const char* mode : {"-l", "-u", "-l"}) {
        RunResult r = Zarn({"-qq", mode, "*"});
        ASSERT_EQ(r.status, 0);
        // Said once a run, not once a file.
        EXPECT_EQ(r.err, "zarn: " + state.RealPath() + "/zarn/0000000001.journal: line 1: not a journal record;"
                         " it and 24 more journals in its folder are left as they are\n");
    }
    EXPECT_EQ(Journals().size(), 28u);
}

// Undo refuses, touching nothing, a journal whose entries it could not tell
// from others made since: no time of the run, the first form of journal
// without inode numbers, a step without the inode number or the medium its
// file system keeps.
TEST_F(JournalEdges, JournalsWhoseChecksCannotBeMadeAreRefused)
{
    tree.Make("a", "a");
    const std::string top = tree.RealPath() + "/";
    const std::string ino = std::to_string(Inode(tree.path() + "/a"));
    const std::string time = "2199-01-01T00:00:00.000000000Z";
    const struct {
        std::string text;
        size_t line;
        const char* reason;
    } cases[] = {
        {"zarn-journal 2 pid 1 time - version x\ndir " + top + "\nmv 1 f " + ino + " A a\nok 1\n", 1,
         "the time of the run cannot be read"},
        {"zarn-journal 1 pid 1\ndir " + top + "\nmv 1 f A a\nok 1\n", 1, "a journal of the first form"},
        {"zarn-journal 2 pid 1 time " + time + " version x\ndir " + top + "\nmv 1 f - A a\nok 1\n", 3,
         "a step without the inode number its file system keeps"},
        {"zarn-journal 3 pid 1 time " + time + " version x\ndir " + top + " -\nmv 1 f " + ino + " A a\nok 1\n", 3,
         "a step without the medium of its folder"},
    };
    for (const auto& c : cases) {
        tree.Make("j", c.text);
        RunResult r = Zarn({"-qq", "--undo=j"});
        EXPECT_EQ(r.status, 2) << c.text;
        EXPECT_NE(r.err.find("j: line " + std::to_string(c.line) + ": " + c.reason), std::string::npos)
            << c.text << r.err;
        EXPECT_EQ(tree.List(), (Names{"a", "j"})) << c.text;
    }
    // The same step with its inode number is reverted.
    tree.Make("j", "zarn-journal 2 pid 1 time " + time + " version x\ndir " + top + "\nmv 1 f " + ino + " A a\nok 1\n");
    EXPECT_EQ(Zarn({"-qq", "--undo=j"}).status, 0);
    EXPECT_EQ(tree.List(), (Names{"A", "j"}));
}
