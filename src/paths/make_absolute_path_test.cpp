#include <unistd.h>

#include <string>

#include "paths/path_test_fixture.h"
#include "paths/paths.h"

namespace {

struct AbsCase {
    const char* src;
    const char* absolute;   // current directory /work/src
};

const AbsCase absCases[] = {
    // '\' and ':' are bytes of a name.
    {"x\\y", "/work/src/x\\y"},
    {"\\*", "/work/src/\\*"},
    {"../a", "/work/a"},
    {"/tmp/./a/", "/tmp/a/"},
    {"d:/", "/work/src/d:/"},
    {"d:foo", "/work/src/d:foo"},
    {"c:foo", "/work/src/c:foo"},
    {"1:x", "/work/src/1:x"},
    {"*.TXT", "/work/src/*.TXT"},
    {"", "/work/src"},
    {".", "/work/src"},
    {"./", "/work/src/"},
    {"a//b/.", "/work/src/a/b"},
    {"a/../", "/work/src/"},
    {"/", "/"},
    // '..' with no level left to remove stays, and is never removed later.
    {"/..", "/.."},
    {"../../../../x", "/../../x"},
    {"/a/../../b/..", "/.."},
    // Two separators are only the root.
    {"//server/share/x", "/server/share/x"},
    {"e:\\\\srv\\s", "/work/src/e:\\\\srv\\s"},
    {"//", "/"},
    // The second byte of a double-byte character is no separator.
    {"\x81\\x", "/work/src/\x81\\x"},
    {"a\x81\\", "/work/src/a\x81\\"},
};

TEST_F(PathTest, MakeAbsolutePathResolvesAgainstCurrentDirectory)
{
    SetLeadByte();
    for (const AbsCase& c : absCases) {
        char dst[PATH_BUF];
        EXPECT_EQ(0, MakeAbsolutePath(dst, c.src, PATH_BUF)) << c.src;
        EXPECT_STREQ(c.absolute, dst) << c.src;
    }
}

TEST_F(PathTest, MakeAbsolutePathUsesProcessDirectoryOnLinux)
{
    ResetPlatform();
    char cwd[PATH_BUF], dst[PATH_BUF];
    ASSERT_NE(nullptr, getcwd(cwd, sizeof cwd));
    ASSERT_EQ(0, MakeAbsolutePath(dst, "sub/./x", PATH_BUF));
    EXPECT_EQ(std::string(cwd == std::string("/") ? "" : cwd) + "/sub/x", dst);
}

TEST_F(PathTest, MakeAbsolutePathFailsWhenResultDoesNotFit)
{
    char dst[PATH_BUF];
    // The result and its terminator must fit: "/abc" needs five bytes.
    EXPECT_EQ(-1, MakeAbsolutePath(dst, "/abc", 4));
    EXPECT_STREQ("", dst);
    EXPECT_EQ(0, MakeAbsolutePath(dst, "/abc", 5));
    EXPECT_EQ(-1, MakeAbsolutePath(dst, "/ab/", 4));
    EXPECT_EQ(0, MakeAbsolutePath(dst, "/a/", 4));
    EXPECT_EQ(-1, MakeAbsolutePath(dst, "/", 1));

    // The longest path fits in PATH_BUF bytes, one byte more does not.
    fakeCurrentDir = "/w";
    const std::string rest(PATH_BUF - 1 - 3, 'n');
    EXPECT_EQ(0, MakeAbsolutePath(dst, rest.c_str(), PATH_BUF));
    EXPECT_EQ("/w/" + rest, dst);
    EXPECT_EQ(-1, MakeAbsolutePath(dst, (rest + "n").c_str(), PATH_BUF));
    EXPECT_EQ(-1, MakeAbsolutePath(dst, (rest + "/").c_str(), PATH_BUF));
}

TEST_F(PathTest, MakeAbsolutePathMeasuresOnlyTheResult)
{
    // Levels that a later '..' takes back need not fit on the way.
    char dst[16];
    const std::string longLevel(40, 'x');
    EXPECT_EQ(0, MakeAbsolutePath(dst, ("/a/" + longLevel + "/y/../../b").c_str(), sizeof dst));
    EXPECT_STREQ("/a/b", dst);
    EXPECT_EQ(-1, MakeAbsolutePath(dst, ("/a/" + longLevel + "/y/../b").c_str(), sizeof dst));

    // Nor does a current directory that '..' leaves.
    const std::string deep = "/" + std::string(PATH_BUF - 2, 'd');
    fakeCurrentDir = deep.c_str();
    char full[PATH_BUF];
    EXPECT_EQ(0, MakeAbsolutePath(full, "../x", PATH_BUF));
    EXPECT_STREQ("/x", full);
    EXPECT_EQ(-1, MakeAbsolutePath(full, "x", PATH_BUF));
}

TEST_F(PathTest, MakeAbsolutePathKeepsCurrentDirectoryEndingInLeadByte)
{
    // A lead byte that ends the current directory is a character of its
    // own: the '/' put after it must not read as its second byte, or '..'
    // would take back two levels and name another directory.
    SetLeadByte();
    fakeCurrentDir = "/w/ab\x81";
    char dst[PATH_BUF];
    ASSERT_EQ(0, MakeAbsolutePath(dst, "x/../y", PATH_BUF));
    EXPECT_STREQ("/w/ab\x81/y", dst);
    ASSERT_EQ(0, MakeAbsolutePath(dst, "x/../..", PATH_BUF));
    EXPECT_STREQ("/w", dst);
}

int FailQueryCurrentDir(char*, int) { return PERR_NOT_FOUND; }

TEST_F(PathTest, MakeAbsolutePathFailsWithoutCurrentDirectory)
{
    const CurDirOps failing = {FailQueryCurrentDir, FakeResolveDir, FakeIsSymlink};
    curDirOps = &failing;
    char dst[PATH_BUF];
    EXPECT_EQ(-1, MakeAbsolutePath(dst, "x", PATH_BUF));
    EXPECT_EQ(0, MakeAbsolutePath(dst, "/x", PATH_BUF));
    EXPECT_STREQ("/x", dst);
}

}  // namespace
