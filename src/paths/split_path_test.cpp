#include <string>

#include "paths/path_scan.h"
#include "paths/path_test_fixture.h"
#include "paths/paths.h"

namespace {

struct NamePartCase {
    const char* path;
    bool drives;
    const char* namePart;
};

const NamePartCase namePartCases[] = {
    {"C:/DIR/SUB/a.tar.gz", true, "a.tar.gz"},
    {"C:/DIR/SUB/a.tar.gz", false, "a.tar.gz"},
    {"dir\\sub\\x", true, "x"},
    // '\' is a byte of a Linux name.
    {"dir\\sub\\x", false, "dir\\sub\\x"},
    {"plain", false, "plain"},
    {"dir/", false, ""},
    {"", false, ""},
    // ':' ends a drive only where paths have drives.
    {"c:name", true, "name"},
    {"c:name", false, "c:name"},
    {"a/b:c", true, "c"},
    {"a/b:c", false, "b:c"},
    // The second byte of a double-byte character is no separator or ':'.
    {"\x81\\name", false, "\x81\\name"},
    {"\x81:name", true, "\x81:name"},
    {"d/\x81/x", false, "\x81/x"},
    // A lead byte just before the end is an ordinary byte.
    {"d/\x81", false, "\x81"},
};

TEST_F(PathTest, GetNamePartFindsTextAfterLastSeparator)
{
    SetLeadByte();
    for (const NamePartCase& c : namePartCases) {
        SetPlatformHasDrives(c.drives);
        EXPECT_STREQ(c.namePart, GetNamePart(c.path)) << c.path << " drives " << c.drives;
    }
}

struct SplitCase {
    const char* path;
    bool drives;
    const char* drive;
    const char* dir;
    const char* name;
    const char* ext;
};

const SplitCase splitCases[] = {
    {"C:/DIR/SUB/a.tar.gz", true, "C:", "/DIR/SUB/", "a.tar", ".gz"},
    {"C:/DIR/SUB/a.tar.gz", false, "", "C:/DIR/SUB/", "a.tar", ".gz"},
    {"/DIR/SUB/a.tar.gz", false, "", "/DIR/SUB/", "a.tar", ".gz"},
    {"a/.profile", true, "", "a/", ".profile", ""},
    {"a/.profile", false, "", "a/", ".profile", ""},
    {"name", false, "", "", "name", ""},
    {"x.y/z", false, "", "x.y/", "z", ""},
    {"a\\b.c", true, "", "a\\", "b", ".c"},
    {"a\\b.c", false, "", "", "a\\b", ".c"},
    {"/D/A\\B.TXT", false, "", "/D/", "A\\B", ".TXT"},
    {"file.", false, "", "", "file", "."},
    {"..", false, "", "", ".", "."},
    {"dir/", false, "", "dir/", "", ""},
    {"", false, "", "", "", ""},
    // A drive only when the first ':' is the second character.
    {"C:", true, "C:", "", "", ""},
    {"d:x.y", true, "d:", "", "x", ".y"},
    {"ab:c.d", true, "", "", "ab:c", ".d"},
    {"::x", true, "", "", "::x", ""},
    // Double-byte characters: their second byte is no separator, ':' or '.'.
    {"\x81\\x.y", false, "", "", "\x81\\x", ".y"},
    {"a\x81.", false, "", "", "a\x81.", ""},
    {"\x81:x", true, "", "", "\x81:x", ""},
    {"d/a.\x81", false, "", "d/", "a", ".\x81"},
};

TEST_F(PathTest, SplitPathTakesPathApart)
{
    SetLeadByte();
    for (const SplitCase& c : splitCases) {
        SetPlatformHasDrives(c.drives);
        char drive[3], dir[PATH_BUF], name[NAME_BUF], ext[NAME_BUF];
        EXPECT_EQ(0, SplitPath(c.path, drive, dir, name, ext)) << c.path;
        EXPECT_STREQ(c.drive, drive) << c.path << " drives " << c.drives;
        EXPECT_STREQ(c.dir, dir) << c.path << " drives " << c.drives;
        EXPECT_STREQ(c.name, name) << c.path << " drives " << c.drives;
        EXPECT_STREQ(c.ext, ext) << c.path << " drives " << c.drives;
    }
}

TEST_F(PathTest, SplitNameAfterSplitsOnlyTheNameOrSeesAnotherDirectory)
{
    SetLeadByte();
    struct Case {
        const char* path;
        int frontLen;
        bool drives;
        int result;
        const char* name;
        const char* ext;
    };
    const Case cases[] = {
        {"/DIR/SUB/a.tar.gz", 9, false, 0, "a.tar", ".gz"},
        {"/DIR/SUB/.profile", 9, false, 0, ".profile", ""},
        {"C:/DIR/README", 7, true, 0, "README", ""},
        // A separator after the front: the entry lies in a directory below.
        {"/DIR/SUB/x/y.c", 9, false, 1, "", ""},
        {"C:/DIR/x\\y.c", 7, true, 1, "", ""},
        // Without drives '\' is a byte of the name.
        {"/DIR/SUB/x\\y.c", 9, false, 0, "x\\y", ".c"},
        // A ':' is a plain byte of a name, also with drives.
        {"C:/DIR/a:b.c", 7, true, 0, "a:b", ".c"},
        // The second byte of a double-byte character is no separator.
        {"/D/\x81\\x.y", 3, false, 0, "\x81\\x", ".y"},
    };
    for (const Case& c : cases) {
        SetPlatformHasDrives(c.drives);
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
        {"C:\\D\\\x81\\.TXT", true, "C:", "\\D\\", "\x81\\", ".TXT"},
        {"C:/D/a\x95\x5C\x95\x32\x82\x36.c", true, "C:", "/D/", "a\x95\x5C\x95\x32\x82\x36", ".c"},
        // Cut short by '\': 81 30 is no character.
        {"C:\x81\x30\\b.c", true, "C:", "\x81\x30\\", "b", ".c"},
        {"C:/D/b.\x81", true, "C:", "/D/", "b", ".\x81"},
    };
    for (const SplitCase& c : cases) {
        SetPlatformHasDrives(c.drives);
        char drive[3], dir[PATH_BUF], name[NAME_BUF], ext[NAME_BUF];
        EXPECT_EQ(0, SplitPath(c.path, drive, dir, name, ext)) << c.path;
        EXPECT_STREQ(c.drive, drive) << c.path;
        EXPECT_STREQ(c.dir, dir) << c.path;
        EXPECT_STREQ(c.name, name) << c.path;
        EXPECT_STREQ(c.ext, ext) << c.path;
        EXPECT_EQ(std::string(c.name) + c.ext, GetNamePart(c.path)) << c.path;
        const int front = static_cast<int>(strlen(c.drive) + strlen(c.dir));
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
    EXPECT_EQ(0, SplitPath("dir/a.b", nullptr, nullptr, name, nullptr));
    EXPECT_STREQ("a", name);
}

TEST_F(PathTest, SplitPathReportsPartThatDoesNotFit)
{
    SetLeadByte();
    const std::string longest(NAME_MAX_LEN, 'n');
    char dir[PATH_BUF], name[NAME_BUF], ext[NAME_BUF];

    EXPECT_EQ(0, SplitPath(("d/" + longest + ".e").c_str(), nullptr, dir, name, ext));
    EXPECT_EQ(longest, name);

    EXPECT_EQ(-1, SplitPath(("d/" + longest + "n.e").c_str(), nullptr, dir, name, ext));
    EXPECT_EQ(longest, name);
    EXPECT_STREQ(".e", ext);

    EXPECT_EQ(-1, SplitPath(("n." + longest).c_str(), nullptr, dir, name, ext));
    EXPECT_EQ("." + longest.substr(1), ext);

    const std::string longDir(PATH_BUF, 'd');
    EXPECT_EQ(-1, SplitPath((longDir + "/x").c_str(), nullptr, dir, name, ext));
    EXPECT_EQ(PATH_BUF - 1, static_cast<int>(strlen(dir)));
    EXPECT_STREQ("x", name);

    // A cut never splits a double-byte character.
    const std::string nearly(NAME_MAX_LEN - 1, 'n');
    EXPECT_EQ(-1, SplitPath((nearly + "\x81\x82").c_str(), nullptr, nullptr, name, nullptr));
    EXPECT_EQ(nearly, name);
}

}  // namespace
