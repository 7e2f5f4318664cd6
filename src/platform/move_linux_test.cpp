#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/entry_dir_linux.h"
#include "platform/move_linux.h"
#include "platform/platform.h"
#include "zarn_run.h"

namespace {

using Names = std::vector<std::string>;

int Move(const std::string& from, const std::string& to) { return MovePath(from.c_str(), to.c_str()); }

}  // namespace

TEST(LinuxMove, RenamesInPlace)
{
    ScratchDir dir;
    const std::string root = dir.path() + "/";
    dir.Make("README.TXT", "readme");
    dir.Make("OLD/NOTES.TXT", "notes");
    dir.Make("x");
    EXPECT_EQ(Move(root + "README.TXT", root + "readme.txt"), 0);
    EXPECT_EQ(Move(root + "OLD", root + "old"), 0);
    EXPECT_EQ(Move(root + "old/NOTES.TXT", root + "old/notes.txt"), 0);
    EXPECT_EQ(dir.Tree(), (Names{"old/", "old/notes.txt", "readme.txt", "x"}));
    EXPECT_EQ(FileContent(root + "readme.txt"), "readme");

    // A relative path is taken from the current directory.
    char cwd[PATH_BUF];
    ASSERT_TRUE(getcwd(cwd, sizeof cwd));
    ASSERT_EQ(chdir(dir.path().c_str()), 0);
    EXPECT_EQ(Move("x", "y"), 0);
    EXPECT_EQ(Move("old/notes.txt", "old/Notes.txt"), 0);
    ASSERT_EQ(chdir(cwd), 0);
    EXPECT_EQ(dir.Tree(), (Names{"old/", "old/Notes.txt", "readme.txt", "y"}));
}

TEST(LinuxMove, NeverReplacesAnotherEntry)
{
    ScratchDir dir;
    const std::string root = dir.path() + "/";
    dir.Make("README.TXT", "upper");
    dir.Make("readme.txt", "lower");
    dir.Make("a", "a");
    dir.Make("b/");
    // A name taken by a different entry, also one that differs only in case.
    EXPECT_EQ(Move(root + "README.TXT", root + "readme.txt"), PERR_EXISTS);
    EXPECT_EQ(Move(root + "a", root + "b"), PERR_EXISTS);
    EXPECT_EQ(Move(root + "b", root + "a"), PERR_EXISTS);
    EXPECT_EQ(dir.Tree(), (Names{"README.TXT", "a", "b/", "readme.txt"}));
    EXPECT_EQ(FileContent(root + "README.TXT"), "upper");
    EXPECT_EQ(FileContent(root + "readme.txt"), "lower");
    EXPECT_EQ(FileContent(root + "a"), "a");

    // Whether the new name may be the entry itself: only for one entry
    // under two names (a hard link here, which a two-step change then finds
    // taken), never for another entry or a free name.
    ASSERT_EQ(link((root + "a").c_str(), (root + "A").c_str()), 0);
    EXPECT_EQ(MoveAlias((root + "README.TXT").c_str(), (root + "readme.txt").c_str()), 0);
    EXPECT_EQ(MoveAlias((root + "a").c_str(), (root + "b").c_str()), 0);
    EXPECT_EQ(MoveAlias((root + "a").c_str(), (root + "free").c_str()), 0);
    EXPECT_EQ(MoveAlias((root + "a").c_str(), (root + "A").c_str()), 1);
    EXPECT_EQ(MoveAlias((root + "gone").c_str(), (root + "a").c_str()), PERR_NOT_FOUND);
}

TEST(LinuxMove, OntoItselfChangesNothingAndOtherDirectoriesAreRefused)
{
    ScratchDir dir;
    const std::string root = dir.path() + "/";
    dir.Make("FILE", "f");
    dir.Make("sub/");
    EXPECT_EQ(Move(root + "FILE", root + "FILE"), 0);
    EXPECT_EQ(Move(root + "sub", root + "sub"), 0);
    EXPECT_EQ(Move(root + "GONE", root + "GONE"), PERR_NOT_FOUND);
    EXPECT_EQ(Move(root + "GONE", root + "gone"), PERR_NOT_FOUND);
    // Only a rename in place: another directory is refused.
    EXPECT_EQ(Move(root + "FILE", root + "sub/FILE"), PERR_INVALID);
    EXPECT_EQ(Move(root + "sub/FILE", root + "FILE"), PERR_INVALID);
    EXPECT_EQ(dir.Tree(), (Names{"FILE", "sub/"}));
}

TEST(LinuxMove, RenamedDirectoryIsNotReachedUnderItsOldName)
{
    ScratchDir dir;
    const std::string root = dir.path() + "/";
    dir.Make("SUB/A");
    dir.Make("SUB/B");
    dir.Make("SUB/C");
    EXPECT_EQ(Move(root + "SUB/A", root + "SUB/a"), 0);
    EXPECT_EQ(Move(root + "SUB", root + "sub"), 0);
    EXPECT_EQ(Move(root + "SUB/C", root + "SUB/c"), PERR_NOT_FOUND);
    EXPECT_EQ(Move(root + "sub/B", root + "sub/b"), 0);
    EXPECT_EQ(dir.Tree(), (Names{"sub/", "sub/C", "sub/a", "sub/b"}));

    // A directory removed and made anew under the same name is found again.
    ASSERT_EQ(system(("rm -r '" + root + "sub' && mkdir '" + root + "sub' && touch '" + root + "sub/D'").c_str()), 0);
    EXPECT_EQ(Move(root + "sub/D", root + "sub/d"), 0);
    EXPECT_EQ(dir.Tree(), (Names{"sub/", "sub/d"}));
}

TEST(LinuxMove, DeepTreesUpAndDown)
{
    // Deeper than the levels whose handles stay open.
    ScratchDir dir;
    std::string path = dir.path();
    std::vector<std::string> levels;
    for (int i = 0; i < 70; i++) {
        path += "/d";
        levels.push_back(path);
    }
    dir.Make(path.substr(dir.path().size() + 1) + "/");
    int step = 0;
    for (int depth : {69, 68, 60, 69, 10, 49, 47, 48, 0}) {
        const std::string& at = levels[static_cast<size_t>(depth)];
        const std::string name = "/F" + std::to_string(++step);
        dir.Make(at.substr(dir.path().size() + 1) + name);
        EXPECT_EQ(Move(at + name, at + "/f" + name.substr(2)), 0) << depth;
        struct stat st;
        EXPECT_EQ(lstat((at + "/f" + name.substr(2)).c_str(), &st), 0) << depth;
    }
}

TEST(LinuxMove, DirectorySwappedForLinkIsNotFollowed)
{
    ScratchDir dir;
    const std::string root = dir.path() + "/";
    dir.Make("sentinel/FILE", "sentinel");
    dir.Make("tree/sub/FILE", "tree");
    dir.Make("tree/deep/sub/FILE", "tree");
    dir.Make("tree/deep/sub/A");

    // Swapped before any move in the tree.
    ASSERT_EQ(rename((root + "tree/sub").c_str(), (root + "tree/sub.away").c_str()), 0);
    ASSERT_EQ(symlink("../sentinel", (root + "tree/sub").c_str()), 0);
    EXPECT_EQ(Move(root + "tree/sub/FILE", root + "tree/sub/file"), PERR_NOT_DIR);

    // Swapped higher up, after a move made in the directory below it.
    EXPECT_EQ(Move(root + "tree/deep/sub/A", root + "tree/deep/sub/a"), 0);
    ASSERT_EQ(rename((root + "tree/deep").c_str(), (root + "tree/deep.away").c_str()), 0);
    ASSERT_EQ(symlink("..", (root + "tree/deep").c_str()), 0);
    ASSERT_EQ(symlink("../sentinel", (root + "sub").c_str()), 0);
    Move(root + "tree/deep/sub/FILE", root + "tree/deep/sub/file");
    Move(root + "tree/deep/sub", root + "tree/deep/SUB");

    EXPECT_EQ(dir.List("sentinel"), Names{"FILE"});
    EXPECT_EQ(FileContent(root + "sentinel/FILE"), "sentinel");
    EXPECT_EQ(dir.List(), (Names{"sentinel", "sub", "tree"}));
}

namespace {

// A fake of the calls below the move, on real folders: each folder just
// below fakeRoot stands for a mount of its own, and those whose names
// begin with "fuse" refuse no-replace renames, as sshfs does, once the
// kernel has found the new name free.  Every folder refuses a new name
// with ':' with or without the flag, as exFAT does.
std::string fakeRoot;
std::atomic<int> flaggedCalls, refusedCalls, plainCalls, checkCalls;

std::string FakeMountOf(int dirFd)
{
    char link[64], path[PATH_BUF];
    snprintf(link, sizeof link, "/proc/self/fd/%d", dirFd);
    ssize_t len = readlink(link, path, sizeof path - 1);
    if (len <= static_cast<ssize_t>(fakeRoot.size())) return "";
    std::string below(path + fakeRoot.size() + 1, path + len);
    return below.substr(0, below.find('/'));
}

int FakeRename(int dirFd, const char* from, const char* to, bool noReplace)
{
    (noReplace ? flaggedCalls : plainCalls)++;
    struct stat st;
    if (noReplace && fstatat(dirFd, to, &st, AT_SYMLINK_NOFOLLOW) == 0) return -EEXIST;
    if (strchr(to, ':') || (noReplace && FakeMountOf(dirFd).rfind("fuse", 0) == 0)) {
        if (noReplace) refusedCalls++;
        return -EINVAL;
    }
    int ok = noReplace ? renameat2(dirFd, from, dirFd, to, RENAME_NOREPLACE) : renameat(dirFd, from, dirFd, to);
    return ok == 0 ? 0 : -errno;
}

int FakeExists(int dirFd, const char* name)
{
    checkCalls++;
    struct stat st;
    if (fstatat(dirFd, name, &st, AT_SYMLINK_NOFOLLOW) == 0) return 1;
    return errno == ENOENT ? 0 : -errno;
}

int FakeMount(int dirFd, uint64_t* device, uint64_t* mount)
{
    *device = 1;
    *mount = std::hash<std::string>{}(FakeMountOf(dirFd));
    return 0;
}

const RenameCalls fakeCalls = {FakeRename, FakeExists, FakeMount};

class FakeMounts {
public:
    FakeMounts()
    {
        fakeRoot = dir.RealPath();
        flaggedCalls = refusedCalls = plainCalls = checkCalls = 0;
        SetRenameCalls(&fakeCalls);
    }
    ~FakeMounts() { SetRenameCalls(nullptr); }
    FakeMounts(const FakeMounts&) = delete;
    FakeMounts& operator=(const FakeMounts&) = delete;

    ScratchDir dir;
};

}  // namespace

// The first refusal on a mount, confirmed by the plain rename after it, is
// the last: its other renames are only checked and made, in every folder
// of that mount; a mount that takes the flag is never checked.
TEST(LinuxMoveRefusal, EachMountRefusesTheFlagOnce)
{
    FakeMounts fake;
    const std::string root = fake.dir.RealPath() + "/";
    const Names mounts = {"fuse1", "fuse2", "disk"};
    for (const std::string& m : mounts)
        for (const char* name : {"A", "B", "C", "D", "SUB/E"}) fake.dir.Make(m + "/" + name, name);
    for (const std::string& m : mounts) {
        for (const char* name : {"A", "B", "C", "D", "SUB/E"}) {
            std::string to = name;
            to.back() = static_cast<char>(tolower(to.back()));
            EXPECT_EQ(Move(root + m + "/" + name, root + m + "/" + to), 0) << m << "/" << name;
        }
    }
    EXPECT_EQ(refusedCalls, 2);
    EXPECT_EQ(flaggedCalls, 2 + 5);
    EXPECT_EQ(plainCalls, 10);
    EXPECT_EQ(checkCalls, 10);

    // A name the check finds taken is asked once more with the flag, which
    // the kernel refuses as taken before the file system sees it.
    EXPECT_EQ(Move(root + "fuse1/a", root + "fuse1/b"), PERR_EXISTS);
    EXPECT_EQ(Move(root + "fuse2/SUB/e", root + "fuse2/SUB/e"), 0);
    EXPECT_EQ(Move(root + "disk/a", root + "disk/b"), PERR_EXISTS);
    EXPECT_EQ(refusedCalls, 2);
    EXPECT_EQ(flaggedCalls, 2 + 5 + 2);
    EXPECT_EQ(plainCalls, 10);
    for (const std::string& m : mounts) {
        EXPECT_EQ(fake.dir.List(m), (Names{"SUB", "a", "b", "c", "d"})) << m;
        EXPECT_EQ(FileContent(root + m + "/b"), "B") << m;
    }
}

// An EINVAL that the plain rename does not get past is about the names:
// the mount is asked with the flag again until a plain rename confirms the
// refusal.
TEST(LinuxMoveRefusal, OnlyAConfirmedRefusalIsLearnt)
{
    FakeMounts fake;
    const std::string root = fake.dir.RealPath() + "/fuse/";
    fake.dir.Make("fuse/A", "a");
    fake.dir.Make("fuse/B", "b");
    fake.dir.Make("fuse/C", "c");
    static const struct {
        const char* from;
        const char* to;
        int result;
        int refusedAfter;
    } steps[] = {
        {"A", "a:1", PERR_INVALID, 1},
        {"A", "a:2", PERR_INVALID, 2},
        {"A", "B", PERR_EXISTS, 2},
        {"A", "a", 0, 3},
        // Learnt: no more refusals.
        {"B", "b", 0, 3},
        {"C", "c:1", PERR_INVALID, 3},
        {"C", "b", PERR_EXISTS, 3},
    };
    for (const auto& step : steps) {
        EXPECT_EQ(Move(root + step.from, root + step.to), step.result) << step.from << " " << step.to;
        EXPECT_EQ(refusedCalls, step.refusedAfter) << step.from << " " << step.to;
    }
    EXPECT_EQ(fake.dir.List("fuse"), (Names{"C", "a", "b"}));
    EXPECT_EQ(FileContent(root + "b"), "b");
}

// The rename workers share what they learn, about two mounts here: every
// rename goes through, and each mount is refused at most once per worker.
TEST(JobsLinuxMove, WorkersShareWhatAMountRefuses)
{
    FakeMounts fake;
    const std::string root = fake.dir.RealPath() + "/";
    constexpr int WORKERS = 4, FILES = 40;
    auto folder = [](int w) { return "fuse" + std::to_string(w % 2) + "/W" + std::to_string(w) + "/"; };
    for (int w = 0; w < WORKERS; w++)
        for (int f = 0; f < FILES; f++) fake.dir.Make(folder(w) + "F" + std::to_string(f));
    std::atomic<int> failed{0};
    std::vector<std::thread> workers;
    for (int w = 0; w < WORKERS; w++) {
        workers.emplace_back([&, w] {
            const std::string at = root + folder(w);
            for (int f = 0; f < FILES; f++)
                if (Move(at + "F" + std::to_string(f), at + "f" + std::to_string(f)) != 0) failed++;
            ForgetEntryDirs();
        });
    }
    for (std::thread& worker : workers) worker.join();
    EXPECT_EQ(failed, 0);
    EXPECT_GE(refusedCalls, 2);
    EXPECT_LE(refusedCalls, 2 * WORKERS);
    EXPECT_EQ(plainCalls, WORKERS * FILES);
    for (int w = 0; w < WORKERS; w++) {
        EXPECT_EQ(fake.dir.List(folder(w)).size(), size_t{FILES}) << w;
        EXPECT_EQ(fake.dir.List(folder(w)).front(), "f0") << w;
    }
}

// A file system that ignores case, mounted from an exFAT image.
class LinuxMoveCaseBlind : public ::testing::Test {
protected:
    void SetUp() override
    {
        img = dir.path() + "/x.img";
        mnt = dir.path() + "/mnt";
        dir.Make("mnt/");
        std::string make = "truncate -s 64M '" + img + "' && mkfs.exfat '" + img + "' >/dev/null 2>&1";
        if (system(make.c_str()) != 0) GTEST_SKIP() << "mkfs.exfat (exfatprogs) is not available";
        std::string mount = "mount -o loop -t exfat-fuse '" + img + "' '" + mnt + "' >/dev/null 2>&1";
        if (system(mount.c_str()) != 0)
            GTEST_SKIP() << "cannot mount an exFAT image (needs root, a loop device, FUSE and exfat-fuse)";
        mounted = true;
    }
    void TearDown() override
    {
        if (!mounted) return;
        // Kept directory handles would keep the mount busy.
        ForgetEntryDirs();
        if (system(("umount '" + mnt + "'").c_str()) != 0) system(("umount -l '" + mnt + "'").c_str());
    }
    void Make(const std::string& name, const std::string& content = "") const
    {
        dir.Make("mnt/" + name, content);
    }

    ScratchDir dir;
    std::string img, mnt;
    bool mounted = false;
};

// A case-only change finds the entry itself: the move refuses it like any
// taken name (the change is made above the platform, in two steps), and
// the alias query says that the name may be the entry.
TEST_F(LinuxMoveCaseBlind, CaseOnlyRenameFindsTheEntryItself)
{
    Make("README.TXT", "readme");
    Make("DIR/X");
    Make("other", "other");
    const std::string root = mnt + "/";
    EXPECT_EQ(Move(root + "README.TXT", root + "readme.txt"), PERR_EXISTS);
    EXPECT_EQ(MoveAlias((root + "README.TXT").c_str(), (root + "readme.txt").c_str()), 1);
    EXPECT_EQ(Move(root + "DIR/X", root + "DIR/x"), PERR_EXISTS);
    EXPECT_EQ(MoveAlias((root + "DIR").c_str(), (root + "dir").c_str()), 1);
    // A taken name is refused whatever the names.
    EXPECT_EQ(Move(root + "other", root + "README.txt"), PERR_EXISTS);
    // The fallback of a file system without no-replace renames.
    EXPECT_EQ(Move(root + "other", root + "new"), 0);
    EXPECT_EQ(Move(root + "new", root + "DIR"), PERR_EXISTS);
    // The same after the mount was seen to refuse no-replace renames, and
    // the change in two steps: the lookup of the new name that found the
    // entry must not make the name look taken once the entry has left it.
    EXPECT_EQ(Move(root + "README.TXT", root + "readme.txt"), PERR_EXISTS);
    EXPECT_EQ(Move(root + "README.TXT", root + ".tmp"), 0);
    EXPECT_EQ(Move(root + ".tmp", root + "readme.txt"), 0);
    EXPECT_EQ(dir.List("mnt"), (Names{"DIR", "new", "readme.txt"}));
    EXPECT_EQ(dir.List("mnt/DIR"), Names{"X"});
    EXPECT_EQ(FileContent(root + "readme.txt"), "readme");
    EXPECT_EQ(FileContent(root + "new"), "other");
}
