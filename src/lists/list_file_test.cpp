#include "lists/list_file.h"

#include <string>
#include <vector>

#include "paths/path_test_fixture.h"
#include "zarn_run.h"

namespace {

class ListFileTest : public PathTest {
protected:
    // The names that a list file of this content adds to an empty list.
    std::vector<std::string> NamesOf(const std::string& content)
    {
        scratch.Make("list", content);
        NameList list = ReadListFile(nullptr, (scratch.path() + "/list").c_str());
        std::vector<std::string> names;
        for (NameNode* node = list; node; node = node->next) names.push_back(node->name);
        FreeNameList(list);
        return names;
    }
    ScratchDir scratch;
};

struct ListCase {
    const char* what;
    std::string content;
    std::vector<std::string> names;
};

const ListCase listCases[] = {
    {"empty file", "", {}},
    {"blank lines", "\n  \t \n\r\n\v\f\n \r \n", {}},
    {"carriage return only, no line feed", "\r", {}},
    {"last line without line feed", "a\nb", {"a", "b"}},
    {"blanks around go, blanks inside stay", "  a  b \t\r\n", {"a  b"}},
    {"quotes keep blanks at both ends", "  \" a b \"  \n", {" a b "}},
    {"quote at the start only", "\"abc\n", {"\"abc"}},
    {"quote at the end only", "abc\"\n", {"abc\""}},
    {"quotes inside only", "a\"b\"c\n", {"a\"b\"c"}},
    {"two quotes, then one", "\"\"\n\"\n", {"", ""}},
    {"no nesting, switches or comments", "@other\n-r\n+H\n# x\n", {"@other", "-r", "+H", "# x"}},
    {"bytes above 127 are no blanks", "\xA0x\x85\n", {"\xA0x\x85"}},
    {"a byte order mark is part of the name", "\xEF\xBB\xBFname\r\n", {"\xEF\xBB\xBFname"}},
    {"name with a separator is made absolute", "sub/./*.c\n", {"/work/src/sub/*.c"}},
};

TEST_F(ListFileTest, ReadsOneTrimmedNamePerLine)
{
    for (const ListCase& c : listCases) EXPECT_EQ(c.names, NamesOf(c.content)) << c.what;
}

TEST_F(ListFileTest, LongLineIsReadInPieces)
{
    const std::string piece(1023, 'a');
    EXPECT_EQ((std::vector<std::string>{piece, std::string(477, 'b')}),
              NamesOf(piece + std::string(477, 'b') + "\n"));
    // A line feed that does not fit in the piece makes only a blank piece.
    EXPECT_EQ((std::vector<std::string>{piece, "c"}), NamesOf(piece + "\nc\n"));
    // Every piece is trimmed on its own.
    EXPECT_EQ((std::vector<std::string>{std::string(1020, 'a'), "b"}),
              NamesOf(std::string(1020, 'a') + "   b\n"));
}

TEST_F(ListFileTest, NamesFollowThoseAlreadyInList)
{
    scratch.Make("list", "b\nc\n");
    NameList list = AddString(nullptr, "a");
    list = ReadListFile(list, (scratch.path() + "/list").c_str());
    list = AddString(list, "d");
    std::vector<std::string> names;
    for (NameNode* node = list; node; node = node->next) names.push_back(node->name);
    EXPECT_EQ((std::vector<std::string>{"a", "b", "c", "d"}), names);
    FreeNameList(list);
}

TEST_F(ListFileTest, FileThatCannotBeReadEndsRun)
{
    EXPECT_EXIT(ReadListFile(nullptr, ""), ::testing::ExitedWithCode(2),
                "^\n\\*\\*ERROR 2 - OPEN: List file name was not given!\n$");
    const std::string missing = scratch.path() + "/missing";
    EXPECT_EXIT(ReadListFile(nullptr, missing.c_str()), ::testing::ExitedWithCode(2),
                "^\n\\*\\*ERROR 2 - OPEN: " + missing + "\n$");
    // A directory opens on Linux but cannot be read.
    EXPECT_EXIT(ReadListFile(nullptr, scratch.path().c_str()), ::testing::ExitedWithCode(2),
                "^\n\\*\\*ERROR 2 - OPEN: " + scratch.path() + "\n$");
}

}  // namespace
