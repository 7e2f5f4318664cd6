// The walker on real directories of the test machine.
#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <grp.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "walk/fake_tree.h"
#include "zarn_run.h"

using namespace walk_fake;
using Lines = std::vector<std::string>;

// Each test builds a tree in its own scratch directory, walks it through Walk with a recording
// callback, and compares what Presented returns with the expected lines.
class WalkDiskTest : public ::testing::Test {
protected:
    ScratchDir scratch;
    std::string top;   // the scratch directory as the system spells it
    Walker walker;
    bool recursive = false;

    void SetUp() override
    {
        ResetWalkState();
        char real[PATH_MAX];
        // Presented cuts this prefix off by comparing text, so top must hold the resolved spelling
        // in case the scratch path itself runs through a link.
        ASSERT_NE(nullptr, realpath(scratch.path().c_str(), real));
        top = real;
    }
    void TearDown() override { ResetWalker(walker); }

    int Walk(const std::string& target, EntryCallback callback)
    {
        return WalkTargetWith(walker, target.c_str(), callback, recursive);
    }

    // What was presented, with the scratch directory cut off the paths.
    Lines Presented() const
    {
        Lines out;
        for (const std::string& line : presentedEntries) {
            out.push_back(line.compare(0, top.size(), top) == 0 ? line.substr(top.size()) : line);
        }
        return out;
    }
};

// Presents like RecordEntry, and notes every path that does not exist.
static Lines missingPaths;
static int RecordExisting(void* context, const char* path, const TreeNode* node)
{
    struct stat st;
    // lstat looks at the entry itself, so a symbolic link counts as existing whatever it points
    // to.
    if (lstat(path, &st) != 0) missingPaths.push_back(path);
    return RecordEntry(context, path, node);
}

TEST_F(WalkDiskTest, LinksToDirectoriesArePresentedButNeverEntered)
{
    scratch.Make("real/inside.txt");
    scratch.Make("a:b.TXT");
    ASSERT_EQ(0, symlink((top + "/real").c_str(), (top + "/link.txt").c_str()));
    recursive = true;
    // The mask also matches a:b.TXT, whatever the case. The directory real is presented although
    // the mask does not match it, hence no D; a walk that entered the link would add
    // /link.txt/inside.txt.
    EXPECT_EQ(0, Walk(top + "/*.txt", RecordEntry));
    // The link sorts among the files: it is no directory.
    EXPECT_EQ((Lines{"/a:b.TXT F", "/link.txt L", "/real L", "/real/inside.txt FL"}), Presented());
}

TEST_F(WalkDiskTest, PathsLongerThanOldLimitsAreWalked)
{
    std::string deep;
    // Six names of 60 bytes, each with its slash, make 366 bytes, while each single name stays
    // short enough for the file system.
    for (int i = 0; i < 6; i++) deep += std::string(60, static_cast<char>('a' + i)) + "/";
    scratch.Make(deep + "NOTES.TXT");
    recursive = true;
    missingPaths.clear();
    EXPECT_EQ(0, Walk(top, RecordExisting));
    // Six directories and the one file, which comes last because a directory is presented before
    // its contents.
    ASSERT_EQ(7u, presentedEntries.size());
    EXPECT_EQ("/" + deep + "NOTES.TXT FL", Presented().back());
    EXPECT_GT(presentedEntries.back().size(), 300u);
    EXPECT_TRUE(missingPaths.empty());
}

// Renames every directory to its lower-case name, as the entry processor
// does, and reports the new name to the walker.
static int LowerDirectoriesOnDisk(void* context, const char* path, const TreeNode* node)
{
    RecordExisting(context, path, node);
    if (!(node->attr & FILE_DIRECTORY)) return 0;
    std::string from = path;
    std::string name = node->name;
    for (char& c : name) c = static_cast<char>(tolower(c));
    std::string to = from.substr(0, from.rfind('/') + 1) + name;
    // The walker is told only after the rename succeeded, because it builds the paths of the
    // contents from the name given here.
    if (rename(from.c_str(), to.c_str()) == 0) NoteEntryRenamed(WalkerOf(context), name.c_str());
    return 0;
}

TEST_F(WalkDiskTest, ContentsOfARenamedDirectoryAreReached)
{
    scratch.Make("OLD/NOTES.TXT");
    scratch.Make("OLD/DEEPER/MORE.TXT");
    recursive = true;
    missingPaths.clear();
    EXPECT_EQ(0, Walk(top, LowerDirectoriesOnDisk));
    // Each directory is presented under its old name, its contents under the new one. NOTES.TXT is
    // both first and last because L also marks the last file before the directories.
    EXPECT_EQ((Lines{"/OLD FLD", "/old/NOTES.TXT FL", "/old/DEEPER LD", "/old/deeper/MORE.TXT FL"}),
              Presented());
    EXPECT_TRUE(missingPaths.empty());
    EXPECT_EQ((std::vector<std::string>{"old/", "old/NOTES.TXT", "old/deeper/", "old/deeper/MORE.TXT"}),
              scratch.Tree());
}

// Lets a path stand literally in a pattern: x.y becomes x\.y.
static std::string EscapeRegex(const std::string& s)
{
    std::string out;
    for (char c : s) {
        if (strchr(".[]{}()*+?^$|\\", c)) out += '\\';
        out += c;
    }
    return out;
}

// Leaves root's rights behind, which would read any directory.
static void DropPrivileges()
{
    if (geteuid() != 0) return;
    // The groups go first: once the user ID is changed, the process may no longer change them.
    if (setgroups(0, nullptr) != 0 || setresgid(65534, 65534, 65534) != 0 ||
        setresuid(65534, 65534, 65534) != 0) {
        _exit(99);
    }
}

// The tree is read whole before anything is presented, so one unreadable directory leaves no
// entries at all, and the walk still returns 0.
TEST_F(WalkDiskTest, UnreadableDirectoryThreeLevelsDownFailsTheWholeTarget)
{
    scratch.Make("top.txt");
    scratch.Make("a/b/c/locked/secret.txt");
    scratch.Make("a/b/c/open.txt");
    ASSERT_EQ(0, chmod((top + "/a/b/c/locked").c_str(), 0));
    recursive = true;
    std::string target = top + "/*.txt";
    // The block runs in a child process, so the dropped rights and the recorded entries stay there
    // and only the exit code and standard error come back. The pattern expects a single message,
    // naming the target's directory and not the locked one.
    EXPECT_EXIT(
        {
            DropPrivileges();
            int result = Walk(target, RecordEntry);
            fflush(stderr);
            exit(result == 0 && presentedEntries.empty() ? 0 : 1);
        },
        testing::ExitedWithCode(0), "^" + EscapeRegex(top) + "/: Permission denied\n$");
}
