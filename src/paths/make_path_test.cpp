#include <string>

#include "paths/path_test_fixture.h"
#include "paths/paths.h"

namespace {

struct MakeCase {
    bool drives;
    const char* drive;
    const char* dir;
    const char* name;
    const char* ext;
    const char* path;
};

const MakeCase makeCases[] = {
    {true, "C:", "/DIR/SUB/", "a.tar", ".gz", "C:/DIR/SUB/a.tar.gz"},
    {false, "", "/DIR/SUB/", "a.tar", ".gz", "/DIR/SUB/a.tar.gz"},
    // Only the drive's first character is taken, and only with drives.
    {true, "cx", "x", "n", "e", "c:x/n.e"},
    {false, "C:", "x", "n", "e", "x/n.e"},
    // The separator added follows the style of dir where paths have
    // drives; without them '\' is a byte of a name and '/' is added.
    {true, "", "a\\b", "n", "", "a\\b\\n"},
    {false, "", "a\\b", "n", "", "a\\b/n"},
    {false, "", "a/b", "n", "", "a/b/n"},
    {true, "", "d\\", "", "", "d\\"},
    {false, "", "d\\", "", "", "d\\/"},
    {false, "", "/", "n", ".e", "/n.e"},
    {false, "", "", "n", "e", "n.e"},
    {false, nullptr, nullptr, "n", nullptr, "n"},
    // A dir that ends in the second byte of a double-byte character does
    // not end in a separator and holds no '\'.
    {false, "", "\x81\\", "n", "", "\x81\\/n"},
};

TEST_F(PathTest, MakePathJoinsParts)
{
    SetLeadByte();
    for (const MakeCase& c : makeCases) {
        SetPlatformHasDrives(c.drives);
        char path[PATH_BUF];
        EXPECT_EQ(0, MakePath(path, PATH_BUF, c.drive, c.dir, c.name, c.ext)) << c.path;
        EXPECT_STREQ(c.path, path);
    }
}

TEST_F(PathTest, MakePathUndoesSplitPath)
{
    for (bool drives : {false, true}) {
        SetPlatformHasDrives(drives);
        for (const char* path : {"C:/DIR/SUB/a.tar.gz", "a/.profile", "x\\y\\z.", "n"}) {
            char drive[3], dir[PATH_BUF], name[NAME_BUF], ext[NAME_BUF], joined[PATH_BUF];
            ASSERT_EQ(0, SplitPath(path, drive, dir, name, ext));
            EXPECT_EQ(0, MakePath(joined, PATH_BUF, drive, dir, name, ext));
            EXPECT_STREQ(path, joined);
        }
    }
}

TEST_F(PathTest, MakePathReportsResultThatDoesNotFit)
{
    char path[8];
    EXPECT_EQ(0, MakePath(path, 8, nullptr, "ab", "cd", "e"));
    EXPECT_STREQ("ab/cd.e", path);
    EXPECT_EQ(-1, MakePath(path, 8, nullptr, "ab", "cd", "ef"));
    EXPECT_STREQ("ab/cd.e", path);
    EXPECT_EQ(-1, MakePath(path, 8, nullptr, "abcdefgh", "x", ""));
    EXPECT_STREQ("abcdefg", path);
    // Nothing after the cut is added.
    EXPECT_EQ(-1, MakePath(path, 8, nullptr, "", "abcdefgh", ".x"));
    EXPECT_STREQ("abcdefg", path);
}

}  // namespace
