#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "walk/fake_tree.h"

using namespace walk_fake;

class ReadTreeTest : public WalkTest {
protected:
    // The names of the top list as read, unsorted.
    std::vector<std::string> Read(const char* dir, const char* mask, int options, int* error)
    {
        std::vector<std::string> names;
        DirTree* read = ReadTree(dir, mask, options, error);
        for (TreeNode* node = TreeTop(read); node; node = node->next) names.push_back(node->name);
        FreeTree(read);
        return names;
    }
};

using Names = std::vector<std::string>;

TEST_F(ReadTreeTest, MaskSelectsFilesAndEveryDirectoryFollowsThem)
{
    tree.Add("/w/D1/");
    tree.Add("/w/a.txt", 5, 7, FILE_READONLY);
    tree.Add("/w/b.c");
    tree.Add("/w/.hidden.TXT", 0, 0, FILE_HIDDEN);
    tree.Add("/w/d2.txt/");
    int error = 0;
    // A separate directory pass: files first, then every directory.
    EXPECT_EQ((Names{"a.txt", ".hidden.TXT", "D1", "d2.txt"}), Read("/w", "*.txt", READ_NODOTS, &error));
    // A mask of every name: all entries in listing order.
    EXPECT_EQ((Names{"D1", "a.txt", "b.c", ".hidden.TXT", "d2.txt"}), Read("/w/", "*.*", READ_NODOTS, &error));
    EXPECT_EQ((Names{"D1", "a.txt", "b.c", ".hidden.TXT", "d2.txt"}), Read("/w", "*", 0, &error));
    EXPECT_EQ(0, error);
    EXPECT_EQ((std::vector<std::string>{"/w/", "/w/", "/w/"}), tree.opened);

    DirTree* read = ReadTree("/w", "a.txt", 0, &error);
    const TreeNode* a = TreeTop(read);
    ASSERT_NE(nullptr, a);
    EXPECT_EQ(5, a->size);
    EXPECT_EQ(7, a->modTime);
    EXPECT_EQ(FILE_READONLY, a->attr);
    EXPECT_EQ(0u, a->walkFlags);
    EXPECT_EQ(nullptr, a->children);
    FreeTree(read);
}

TEST_F(ReadTreeTest, TimesAndSizesBeyondThirtyTwoBitsAreClampedNotWrapped)
{
    // Before 1970 and after 2106 do not wrap round to the other end, where
    // sorting by time would put them; nor does a file past 2 GiB sort among
    // the small ones.
    tree.Add("/w/old", 0, -86400);
    tree.Add("/w/new", int64_t{5} << 30, int64_t{1} << 33);
    int error = 0;
    DirTree* read = ReadTree("/w", "*", 0, &error);
    ASSERT_NE(nullptr, TreeTop(read));
    EXPECT_STREQ("old", TreeTop(read)->name);
    EXPECT_EQ(0u, TreeTop(read)->modTime);
    EXPECT_EQ(UINT32_MAX, TreeTop(read)->next->modTime);
    EXPECT_EQ(INT32_MAX, TreeTop(read)->next->size);
    FreeTree(read);
}

TEST_F(ReadTreeTest, NamesOfEveryLengthKeepTheirNeighbours)
{
    // A name begins inside its node and may end there or far past it; each
    // node and name must come back whole, whatever the one before it held.
    Names names;
    for (size_t len : {1, 4, 5, 6, 11, 12, 13, 255, 2, 254, 3}) {
        names.push_back(std::string(len, static_cast<char>('a' + names.size())));
        tree.Add("/w/" + names.back(), static_cast<int64_t>(len), static_cast<int64_t>(len), FILE_HIDDEN);
    }
    int error = 0;
    DirTree* read = ReadTree("/w", "*", 0, &error);
    Names back;
    for (const TreeNode* node = TreeTop(read); node; node = node->next) {
        back.push_back(node->name);
        EXPECT_EQ(static_cast<int32_t>(back.back().size()), node->size);
        EXPECT_EQ(back.back().size(), node->modTime);
        EXPECT_EQ(FILE_HIDDEN, node->attr);
        EXPECT_EQ(0u, node->walkFlags);
    }
    EXPECT_EQ(names, back);
    FreeTree(read);
}

TEST_F(ReadTreeTest, DotEntriesAreLeftOutOnlyWithNoDots)
{
    // The fake lists "." and ".." as a system that does would.
    tree.dirs["/w"].push_back({".", FILE_DIRECTORY, 0, 0});
    tree.dirs["/w"].push_back({"..", FILE_DIRECTORY, 0, 0});
    tree.Add("/w/f");
    int error = 0;
    EXPECT_EQ((Names{".", "..", "f"}), Read("/w", "*", READ_RECURSE, &error));
    EXPECT_EQ((Names{"f"}), Read("/w", "*", READ_NODOTS | READ_RECURSE, &error));
    // The dot entries are never descended into.
    EXPECT_EQ((std::vector<std::string>{"/w/", "/w/"}), tree.opened);
}

TEST_F(ReadTreeTest, VanishedSubdirectoryReadsAsEmpty)
{
    tree.Add("/w/gone/");
    tree.Add("/w/kept/f");
    tree.openErrors["/w/gone"] = PERR_NOT_FOUND;
    int error = 0;
    DirTree* read = ReadTree("/w", "*", READ_RECURSE, &error);
    ASSERT_NE(nullptr, read);
    EXPECT_EQ(nullptr, TreeTop(read)->children);
    EXPECT_STREQ("f", TreeTop(read)->next->children->name);
    FreeTree(read);
}

TEST_F(ReadTreeTest, FailureAtAnyLevelGivesNoTree)
{
    tree.Add("/w/a/b/c");
    for (int failAt = 1; failAt <= 5; failAt++) {
        tree.failNextCall = failAt;
        tree.nextCalls = 0;
        int error = 0;
        EXPECT_EQ(nullptr, ReadTree("/w", "*", READ_RECURSE, &error)) << failAt;
        EXPECT_EQ(PERR_ACCESS, error);
        EXPECT_EQ(0, tree.openNow);
    }
    int error = 0;
    EXPECT_EQ(nullptr, ReadTree(std::string(PATH_BUF - 1, 'x').c_str(), "*", 0, &error));
    EXPECT_EQ(PERR_NAME_TOO_LONG, error);
}

TEST_F(ReadTreeTest, FatLowerCasingLeavesDoubleByteCharactersAlone)
{
    leadByteTable[0x81] = 1;
    tree.fsName = "FAT";
    tree.Add("/w/\x81" "AB.TXT");
    tree.Add("/w/SUB/");
    tree.Add("/w/SUB/X\x81");
    // FAT ignores case: the lower-cased name finds the same directory.
    tree.dirs["/w/sub"] = tree.dirs["/w/SUB"];
    int error = 0;
    DirTree* read = ReadTree("/w", "*", READ_RECURSE, &error);
    ASSERT_NE(nullptr, read);
    EXPECT_STREQ("\x81" "Ab.txt", TreeTop(read)->name);
    EXPECT_STREQ("sub", TreeTop(read)->next->name);
    // A lead byte at the end of a name is an ordinary byte.
    EXPECT_STREQ("x\x81", TreeTop(read)->next->children->name);
    FreeTree(read);
}
