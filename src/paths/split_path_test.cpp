#include <string>

#include "paths/path_scan.h"
#include "paths/path_test_fixture.h"
#include "paths/paths.h"

namespace {

struct NamePartCase {
    const char* path;
    const char* namePart;
};

const NamePartCase namePartCases[] = {
    {"C:/DIR/SUB/a.tar.gz", "a.tar.gz"},
    // '\' and ':' are bytes of a Linux name.
    {"dir\\sub\\x", "dir\\sub\\x"},
    {"c:name", "c:name"},
    {"a/b:c", "b:c"},
    {"plain", "plain"},
    {"dir/", ""},
    {"", ""},
    // The second byte of a double-byte character is no separator.
    {"\x81\\name", "\x81\\name"},
    {"d/\x81/x", "\x81/x"},
    // A lead byte just before the end is an ordinary byte.
    {"d/\x81", "\x81"},
};

TEST_F(PathTest, GetNamePartFindsTextAfterLastSeparator)
{
    SetLeadByte();
    for (const NamePartCase& c : namePartCases) EXPECT_STREQ(c.namePart, GetNamePart(c.path)) << c.path;
}

struct SplitCase {
    const char* path;
    const char* dir;
    const char* name;
    const char* ext;
};

const SplitCase splitCases[] = {
    {"C:/DIR/SUB/a.tar.gz", "C:/DIR/SUB/", "a.tar", ".gz"},
    {"/DIR/SUB/a.tar.gz", "/DIR/SUB/", "a.tar", ".gz"},
    {"a/.profile", "a/", ".profile", ""},
    {"name", "", "name", ""},
    {"x.y/z", "x.y/", "z", ""},
    {"a\\b.c", "", "a\\b", ".c"},
    {"/D/A\\B.TXT", "/D/", "A\\B", ".TXT"},
    {"d:x.y", "", "d:x", ".y"},
    {"file.", "", "file", "."},
    {"..", "", ".", "."},
    {"dir/", "dir/", "", ""},
    {"", "", "", ""},
    // Double-byte characters: their second byte is no separator or '.'.
    {"\x81\\x.y", "", "\x81\\x", ".y"},
    {"a\x81.", "", "a\x81.", ""},
    {"d/a.\x81", "d/", "a", ".\x81"},
};

TEST_F(PathTest, SplitPathTakesPathApart)
{
    SetLeadByte();
    for (const SplitCase& c : splitCases) {
        char dir[PATH_BUF], name[NAME_BUF], ext[NAME_BUF];
        EXPECT_EQ(0, SplitPath(c.path, dir, name, ext)) << c.path;
        EXPECT_STREQ(c.dir, dir) << c.path;
        EXPECT_STREQ(c.name, name) << c.path;
        EXPECT_STREQ(c.ext, ext) << c.path;
    }
}

TEST_F(PathTest, SplitNameAfterSplitsOnlyTheNameOrSeesAnotherDirectory)
{
    SetLeadByte();
    struct Case {
        const char* path;
        int frontLen;
        int result;
        const char* name;
        const char* ext;
    };
    const Case cases[] = {
        {"/DIR/SUB/a.tar.gz", 9, 0, "a.tar", ".gz"},
        {"/DIR/SUB/.profile", 9, 0, ".profile", ""},
        // A separator after the front: the entry lies in a directory below.
        {"/DIR/SUB/x/y.c", 9, 1, "", ""},
        // '\' and ':' are bytes of the name.
        {"/DIR/SUB/x\\y.c", 9, 0, "x\\y", ".c"},
        {"/DIR/a:b.c", 5, 0, "a:b", ".c"},
        // The second byte of a double-byte character is no separator.
        {"/D/\x81\\x.y", 3, 0, "\x81\\x", ".y"},
    };
    for (const Case& c : cases) {
        char name[NAME_BUF] = "", ext[NAME_BUF] = "";
        EXPECT_EQ(c.result, SplitNameAfter(c.path, c.frontLen, name, ext)) << c.path;
        EXPECT_STREQ(c.name, name) << c.path;
        EXPECT_STREQ(c.ext, ext) << c.path;
    }

    const std::string longest(NAME_MAX_LEN + 1, 'n');
    char name[NAME_BUF], ext[NAME_BUF];
    EXPECT_EQ(-1, SplitNameAfter(("/D/" + longest).c_str(), 3, name, ext));
}

// Where only the locale's decoder tells characters apart, their later bytes
// are no separator or '.', and a byte that begins none is a byte of its own.
TEST_F(PathTest, DecodedCharactersKeepTheirLaterBytes)
{
    UseGb18030();
    static const SplitCase cases[] = {
        {"/D/\x81\\.TXT", "/D/", "\x81\\", ".TXT"},
        {"/D/a\x95\x5C\x95\x32\x82\x36.c", "/D/", "a\x95\x5C\x95\x32\x82\x36", ".c"},
        // 81 30 is no character, so the '/' after it separates.
        {"/D\x81\x30/b.c", "/D\x81\x30/", "b", ".c"},
        {"/D/b.\x81", "/D/", "b", ".\x81"},
    };
    for (const SplitCase& c : cases) {
        char dir[PATH_BUF], name[NAME_BUF], ext[NAME_BUF];
        EXPECT_EQ(0, SplitPath(c.path, dir, name, ext)) << c.path;
        EXPECT_STREQ(c.dir, dir) << c.path;
        EXPECT_STREQ(c.name, name) << c.path;
        EXPECT_STREQ(c.ext, ext) << c.path;
        EXPECT_EQ(std::string(c.name) + c.ext, GetNamePart(c.path)) << c.path;
        const int front = static_cast<int>(strlen(c.dir));
        EXPECT_EQ(0, SplitNameAfter(c.path, front, name, ext)) << c.path;
        EXPECT_STREQ(c.name, name) << c.path;
        EXPECT_STREQ(c.ext, ext) << c.path;
    }
    // A cut copy ends between characters.
    char part[4];
    EXPECT_EQ(-1, CopyPathPart(part, sizeof part, "a\x95\x32\x82\x36", 5));
    EXPECT_STREQ("a", part);
}

TEST_F(PathTest, SplitPathFillsOnlyTheOutputsGiven)
{
    char name[NAME_BUF];
    EXPECT_EQ(0, SplitPath("dir/a.b", nullptr, name, nullptr));
    EXPECT_STREQ("a", name);
}

TEST_F(PathTest, SplitPathReportsPartThatDoesNotFit)
{
    SetLeadByte();
    const std::string longest(NAME_MAX_LEN, 'n');
    char dir[PATH_BUF], name[NAME_BUF], ext[NAME_BUF];

    EXPECT_EQ(0, SplitPath(("d/" + longest + ".e").c_str(), dir, name, ext));
    EXPECT_EQ(longest, name);

    EXPECT_EQ(-1, SplitPath(("d/" + longest + "n.e").c_str(), dir, name, ext));
    EXPECT_EQ(longest, name);
    EXPECT_STREQ(".e", ext);

    EXPECT_EQ(-1, SplitPath(("n." + longest).c_str(), dir, name, ext));
    EXPECT_EQ("." + longest.substr(1), ext);

    const std::string longDir(PATH_BUF, 'd');
    EXPECT_EQ(-1, SplitPath((longDir + "/x").c_str(), dir, name, ext));
    EXPECT_EQ(PATH_BUF - 1, static_cast<int>(strlen(dir)));
    EXPECT_STREQ("x", name);

    // A cut never splits a double-byte character.
    const std::string nearly(NAME_MAX_LEN - 1, 'n');
    EXPECT_EQ(-1, SplitPath((nearly + "\x81\x82").c_str(), nullptr, name, nullptr));
    EXPECT_EQ(nearly, name);
}

}  // namespace
