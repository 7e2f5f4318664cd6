/*
 * Runs the walker over a fake directory tree and compares the exact sequence of callbacks,
 * recorded as a path, a space and marks. F stands on the first entry presented from a directory, L
 * on its last file and again on its last subdirectory, and D on a directory that the mask selects.
 * A test fills the tree, sets the fixture's switches, calls Walk and checks presentedEntries,
 * which keeps growing until it is cleared. The expected results show two phases: the listings of a
 * target are read first, and callbacks begin only when that reading has succeeded.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "walk/fake_tree.h"

using namespace walk_fake;

using Lines = std::vector<std::string>;

class WalkTargetTest : public WalkTest {};

TEST_F(WalkTargetTest, FilesByNameThenDirectoriesByName)
{
    for (const char* name : {"b", "A_", "AB", "a", "ab1"}) tree.Add(std::string("/w/") + name);
    tree.Add("/w/Z/");
    tree.Add("/w/m/");
    EXPECT_EQ(0, Walk("*", RecordEntry));
    // Names compare as if in upper case: '_' (5F) comes after 'B' (42), so A_ follows AB and ab1.
    // Folding to lower case would put it before them, since 'b' is 62. L appears twice because
    // files and directories each end their own group, but F appears once.
    EXPECT_EQ((Lines{"/w/a F", "/w/AB ", "/w/ab1 ", "/w/A_ ", "/w/b L", "/w/m D", "/w/Z LD"}),
              presentedEntries);
}

TEST_F(WalkTargetTest, RecursiveWalkMarksEveryListAndDescendsEveryDirectory)
{
    tree.Add("/w/x.txt");
    tree.Add("/w/skip.c");
    tree.Add("/w/d1/y.TXT");
    tree.Add("/w/d1/z.txt");
    tree.Add("/w/d1/d2/d3/");
    tree.Add("/w/d4/");
    tree.Add("/w/old.txt/");
    tree.Add("/w/old.txt/inner.txt");
    recursive = true;
    EXPECT_EQ(0, Walk("*.txt", RecordEntry));
    // The mask filters files but never limits the descent: d1, d2, d3 and d4 do not match *.txt,
    // so they are presented without D and still entered. old.txt matches and carries D.
    EXPECT_EQ((Lines{"/w/x.txt FL",
                     "/w/d1 ",
                     "/w/d1/y.TXT F",
                     "/w/d1/z.txt L",
                     "/w/d1/d2 L",
                     "/w/d1/d2/d3 FL",
                     "/w/d4 ",
                     "/w/old.txt LD",
                     "/w/old.txt/inner.txt FL"}),
              presentedEntries);
    // Each level is listed completely, and closed, before its subdirectories.
    EXPECT_EQ((Lines{"/w/", "/w/d1/", "/w/d1/d2/", "/w/d1/d2/d3/", "/w/d4/", "/w/old.txt/"}),
              tree.opened);
    // The highest number of directories open at one time; 1 means that the depth of a tree costs
    // no extra handles.
    EXPECT_EQ(1, tree.openMost);
}

TEST_F(WalkTargetTest, DirectoryTargets)
{
    struct Case {
        const char* cwd;
        const char* target;
        int recursive;
        Lines expected;
    };
    const Case cases[] = {
        // A directory without -r is itself the entry, among its parent's directories.
        {"/w", "SRC", 0, {"/w/OTHER F", "/w/SRC LD"}},
        {"/w", "SRC/", 0, {"/w/OTHER F", "/w/SRC LD"}},
        {"/w", ".", 0, {"/w FLD"}},
        {"/w/SRC", "..", 0, {"/w FLD"}},
        // Its contents, with a mask that every directory in it matches.
        {"/w", "SRC/*", 0, {"/w/SRC/f.c FL", "/w/SRC/sub LD"}},
        {"/w", "SRC/*.*", 0, {"/w/SRC/f.c FL", "/w/SRC/sub LD"}},
        // With -r a directory target means everything below it, not itself.
        {"/w", "SRC", 1, {"/w/SRC/f.c FL", "/w/SRC/sub LD", "/w/SRC/sub/g.c FL"}},
        {"/w/SRC", ".", 1, {"/w/SRC/f.c FL", "/w/SRC/sub LD", "/w/SRC/sub/g.c FL"}},
        // The root has no name: its directories come with no mark.
        {"/w", "/", 0, {"/w FL"}},
    };
    tree.Add("/w/a.txt");
    tree.Add("/w/OTHER/");
    tree.Add("/w/SRC/f.c");
    tree.Add("/w/SRC/sub/g.c");
    for (const Case& c : cases) {
        tree.cwd = c.cwd;
        recursive = c.recursive;
        // The fixture is shared by all rows, so entries left from one row would show up in the
        // next comparison.
        presentedEntries.clear();
        EXPECT_EQ(0, Walk(c.target, RecordEntry));
        EXPECT_EQ(c.expected, presentedEntries) << c.target << " in " << c.cwd << " -r " << c.recursive;
    }
}

TEST_F(WalkTargetTest, EmptyTargetCallsOnceWithNoNodeAndPassesItsResultOn)
{
    // The empty path is the key for the one call made without a node; its result must come back
    // from Walk unchanged.
    resultFor[""] = 5;
    EXPECT_EQ(5, Walk("", RecordEntry));
    EXPECT_EQ(Lines{""}, presentedEntries);
    EXPECT_TRUE(tree.opened.empty());
}

TEST_F(WalkTargetTest, NegativeResultInSubdirectoryStopsEverything)
{
    tree.Add("/w/a/x");
    tree.Add("/w/a/y");
    tree.Add("/w/a/deeper/z");
    tree.Add("/w/b/w");
    recursive = true;
    resultFor["/w/a/x"] = -1;
    EXPECT_EQ(-1, Walk("*", RecordEntry));
    // The stop reaches past the current list: y, the subdirectory deeper and the sibling b are all
    // left out.
    EXPECT_EQ((Lines{"/w/a FD", "/w/a/x F"}), presentedEntries);
}

TEST_F(WalkTargetTest, PositiveResultStopsEverythingAndIsReturnedForTheRunToEnd)
{
    tree.Add("/w/sub/entry.txt");
    tree.Add("/w/sub/later.txt");
    tree.Add("/w/zz/other.txt");
    recursive = true;
    resultFor["/w/sub/entry.txt"] = 5;
    EXPECT_EQ(5, Walk("*", RecordEntry));
    EXPECT_EQ((Lines{"/w/sub FD", "/w/sub/entry.txt F"}), presentedEntries);
}

TEST_F(WalkTargetTest, FailuresAreReportedAndSkipTheTarget)
{
    struct Case {
        const char* target;
        int failNextCall;
        std::string message;
    };
    // PATH_BUF characters leave no room for the terminating null, so this is the shortest target
    // that cannot fit.
    const std::string tooLong(PATH_BUF, 'x');
    const Case cases[] = {
        {"nodir/x", 0, "nodir/x: No such file or directory\n"},
        {"a.txt/x", 0, "a.txt/x: Not a directory\n"},
        {tooLong.c_str(), 0, tooLong + ": File name too long\n"},
        // A listing that fails three levels down fails the whole target,
        // reported with the target's directory.
        {"*", 5, "/w/: Permission denied\n"},
    };
    tree.Add("/w/a.txt");
    tree.Add("/w/d1/d2/d3/f");
    recursive = true;
    for (const Case& c : cases) {
        tree.failNextCall = c.failNextCall;
        // failNextCall counts from the start of a walk, so the counter has to go back to zero for
        // each row.
        tree.nextCalls = 0;
        presentedEntries.clear();
        testing::internal::CaptureStderr();
        EXPECT_EQ(0, Walk(c.target, RecordEntry));
        EXPECT_EQ(c.message, testing::internal::GetCapturedStderr());
        EXPECT_TRUE(presentedEntries.empty()) << c.message;
    }
}

TEST_F(WalkTargetTest, UnreadableDirectoryDeepDownPresentsNothing)
{
    tree.Add("/w/top.txt");
    tree.Add("/w/a/b/c/locked/secret");
    tree.Add("/w/a/b/c/open.txt");
    tree.openErrors["/w/a/b/c/locked"] = PERR_ACCESS;
    recursive = true;
    testing::internal::CaptureStderr();
    EXPECT_EQ(0, Walk("*.txt", RecordEntry));
    EXPECT_EQ("/w/: Permission denied\n", testing::internal::GetCapturedStderr());
    // top.txt and open.txt match and are readable, yet neither is presented, because the failed
    // listing comes to light before the first callback.
    EXPECT_TRUE(presentedEntries.empty());
    EXPECT_EQ(0, tree.openNow);
}

TEST_F(WalkTargetTest, NamesWithColonsAreListedAndMatched)
{
    tree.Add("/w/a:b.TXT");
    tree.Add("/w/c:d/");
    tree.Add("/w/c:d/e:f.txt");
    recursive = true;
    EXPECT_EQ(0, Walk("*.txt", RecordEntry));
    // c:d has no D because the mask does not match it, yet its contents are reached with the colon
    // kept in the path.
    EXPECT_EQ((Lines{"/w/a:b.TXT FL", "/w/c:d L", "/w/c:d/e:f.txt FL"}), presentedEntries);
}

TEST_F(WalkTargetTest, FatNamesAreLowerCasedOnTheirDeviceOnly)
{
    tree.Add("/w/README.TXT");
    tree.Add("/w/usb/READ.ME");
    tree.Add("/w/usb/Mixed.Txt");
    tree.devices["/w/usb"] = 2;
    tree.fsNames[2] = "FAT";
    recursive = true;
    EXPECT_EQ(0, Walk("*", RecordEntry));
    EXPECT_EQ((Lines{"/w/README.TXT FL", "/w/usb LD", "/w/usb/mixed.txt F", "/w/usb/read.me L"}),
              presentedEntries);
    // Each device is asked once for the whole run.
    EXPECT_EQ(0, Walk("*", RecordEntry));
    // Two devices over two walks make two queries, so the answers outlive a single Walk.
    EXPECT_EQ(2, tree.fsNameCalls);
}

TEST_F(WalkTargetTest, FailedFsNameQueryKeepsTheNameAndIsAskedAgain)
{
    tree.Add("/w/A.TXT");
    tree.Add("/w/B.TXT");
    tree.fsName = "CDFS";
    // The one failure is used up on A.TXT, which keeps its case. A failed answer is not
    // remembered, so B.TXT causes a new query, gets CDFS and is lower-cased.
    tree.fsNameFailures = 1;
    EXPECT_EQ(0, Walk("*", RecordEntry));
    EXPECT_EQ((Lines{"/w/A.TXT F", "/w/b.txt L"}), presentedEntries);
}

// A callback that renames each directory named OLD* to its lower-case
// form and tells the walker, as the entry processor does.
static int RenameOldDirectories(void* context, const char* path, const TreeNode* node)
{
    // Recorded before the rename is announced, so the directory's own line shows the old name and
    // only its contents show the new one.
    RecordEntry(context, path, node);
    if ((node->attr & FILE_DIRECTORY) && strncmp(node->name, "OLD", 3) == 0) {
        std::string renamed = node->name;
        for (char& c : renamed) c = static_cast<char>(tolower(c));
        // Grows the name from 3 to 14 characters, so the paths below it get longer; OLDER becomes
        // older at the same length.
        if (renamed == "old") renamed = "old-and-longer";
        // Only the walker is told; the fake tree keeps the old names, so the new paths come from
        // the walker's own record.
        NoteEntryRenamed(WalkerOf(context), renamed.c_str());
    }
    return 0;
}

TEST_F(WalkTargetTest, ContentsOfARenamedDirectoryAreReachedUnderItsNewName)
{
    // Listed out of order: each list is still presented sorted, also the
    // lists of a directory renamed before they are reached.
    tree.Add("/w/OLDER/SUB/X");
    tree.Add("/w/OLD/zz");
    tree.Add("/w/OLD/NOTES.TXT");
    recursive = true;
    EXPECT_EQ(0, Walk("*", RenameOldDirectories));
    EXPECT_EQ((Lines{"/w/OLD FD", "/w/old-and-longer/NOTES.TXT F", "/w/old-and-longer/zz L",
                     "/w/OLDER LD", "/w/older/SUB FLD", "/w/older/SUB/X FL"}),
              presentedEntries);
}

TEST_F(WalkTargetTest, PathsBeyondTheBufferFailTheTarget)
{
    std::string deep = "/w";
    while (deep.size() < PATH_BUF - 300) deep += "/" + std::string(200, 'd');
    tree.Add(deep + "/" + std::string(250, 'f'));
    // deep has at least PATH_BUF - 300 characters and this adds 402, so the path ends at least 102
    // beyond PATH_BUF.
    tree.Add(deep + "/" + std::string(200, 'e') + "/" + std::string(200, 'g'));
    recursive = true;
    testing::internal::CaptureStderr();
    EXPECT_EQ(0, Walk("*", RecordEntry));
    EXPECT_EQ("/w/: File name too long\n", testing::internal::GetCapturedStderr());
    EXPECT_TRUE(presentedEntries.empty());
}

TEST_F(WalkTargetTest, RenamedDirectoryWhoseContentsNoLongerFitIsReportedAndPassedOver)
{
    std::string deep = "/w";
    while (deep.size() + 200 < 4080) deep += "/" + std::string(199, 'd');
    // The loop stops at 2 + 20 * 200 = 4002 characters; a slash and 77 letters bring deep to
    // exactly 4080.
    deep += "/" + std::string(4080 - deep.size() - 1, 'e');
    // At 4090 characters this path can be listed, but after the rename to old-and-longer it would
    // need 4101. ZZZ/LAST ends at 4089 and is still presented.
    tree.Add(deep + "/OLD/NOTES");
    tree.Add(deep + "/ZZZ/LAST");
    recursive = true;
    testing::internal::CaptureStderr();
    EXPECT_EQ(0, Walk((deep + "/*").c_str(), RenameOldDirectories));
    // Unlike a path that is too long while listing, this costs only the one directory, is reported
    // under its old name and leaves the result at 0.
    EXPECT_EQ(deep + "/OLD: File name too long\n", testing::internal::GetCapturedStderr());
    EXPECT_EQ((Lines{deep + "/OLD FD", deep + "/ZZZ LD", deep + "/ZZZ/LAST FL"}), presentedEntries);
}
