#include <string>

#include "paths/path_test_fixture.h"
#include "paths/paths.h"

namespace {

struct MakeCase {
    const char* dir;
    const char* name;
    const char* ext;
    const char* path;
};

const MakeCase makeCases[] = {
    {"/DIR/SUB/", "a.tar", ".gz", "/DIR/SUB/a.tar.gz"},
    // '\' is a byte of a name, so '/' is added after it.
    {"a\\b", "n", "", "a\\b/n"},
    {"a/b", "n", "", "a/b/n"},
    {"d\\", "", "", "d\\/"},
    {"/", "n", ".e", "/n.e"},
    {"", "n", "e", "n.e"},
    {nullptr, "n", nullptr, "n"},
    // A dir that ends in the second byte of a double-byte character does
    // not end in a separator.
    {"\x81\\", "n", "", "\x81\\/n"},
};

TEST_F(PathTest, MakePathJoinsParts)
{
    SetLeadByte();
    for (const MakeCase& c : makeCases) {
        char path[PATH_BUF];
        EXPECT_EQ(0, MakePath(path, PATH_BUF, c.dir, c.name, c.ext)) << c.path;
        EXPECT_STREQ(c.path, path);
    }
}

TEST_F(PathTest, MakePathUndoesSplitPath)
{
    for (const char* path : {"C:/DIR/SUB/a.tar.gz", "a/.profile", "x\\y\\z.", "n"}) {
        char dir[PATH_BUF], name[NAME_BUF], ext[NAME_BUF], joined[PATH_BUF];
        ASSERT_EQ(0, SplitPath(path, dir, name, ext));
        EXPECT_EQ(0, MakePath(joined, PATH_BUF, dir, name, ext));
        EXPECT_STREQ(path, joined);
    }
}

TEST_F(PathTest, MakePathReportsResultThatDoesNotFit)
{
    char path[8];
    EXPECT_EQ(0, MakePath(path, 8, "ab", "cd", "e"));
    EXPECT_STREQ("ab/cd.e", path);
    EXPECT_EQ(-1, MakePath(path, 8, "ab", "cd", "ef"));
    EXPECT_STREQ("ab/cd.e", path);
    EXPECT_EQ(-1, MakePath(path, 8, "abcdefgh", "x", ""));
    EXPECT_STREQ("abcdefg", path);
    // Nothing after the cut is added.
    EXPECT_EQ(-1, MakePath(path, 8, "", "abcdefgh", ".x"));
    EXPECT_STREQ("abcdefg", path);
}

}  // namespace
