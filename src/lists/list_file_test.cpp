/*
 * Checks how a list file with one name per line is read, using real files in a scratch directory.
 * NamesOf writes a content, reads it into an empty list and returns the names, which the table of
 * cases and the long-line test compare with those expected. The other tests call ReadListFile
 * themselves, as they need the error it returns or a list that already holds names.
 */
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
        NameList list = nullptr;
        // EXPECT, since an ASSERT macro leaves by a plain return, which a function returning a
        // vector cannot do.
        EXPECT_FALSE(ReadListFile(&list, (scratch.path() + "/list").c_str())) << content;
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

TEST_F(ListFileTest, LongLineIsOneName)
{
    // A name as long as a path can be, with a separator: one absolute name,
    // not a directory and a name beside the root.
    const std::string deep = std::string(1023, 'a') + "/ETC";
    EXPECT_EQ(std::vector<std::string>{"/work/src/" + deep}, NamesOf(deep + "\n"));
    // The longest name accepted; one byte more is error 6 in the next test.
    const std::string longest(PATH_BUF - 1, 'n');
    EXPECT_EQ((std::vector<std::string>{longest, "c"}), NamesOf("  " + longest + " \t\r\nc\n"));
    // Quotes and blanks around the longest name are not part of it.
    EXPECT_EQ(std::vector<std::string>{longest},
              NamesOf(std::string(5000, ' ') + "\"" + longest + "\"" + std::string(5000, ' ')));
    // A zero byte ends the text of its line, however long the rest.
    EXPECT_EQ((std::vector<std::string>{"ab", "c"}),
              NamesOf(std::string("ab\0", 3) + std::string(5000, 'x') + "\nc\n"));
}

TEST_F(ListFileTest, NameLongerThanAPathIsError6NamingTheLine)
{
    const std::string tooLong(PATH_BUF, 'n');
    const std::string list = scratch.path() + "/list";
    const std::string message = list + ", line 3: name longer than " + std::to_string(PATH_BUF - 1) + " bytes";
    // Bare, between quotes, and with the excess beyond blanks.
    const std::string blanksThenMore = tooLong.substr(1) + std::string(5000, ' ') + "x";
    // The third of these begins with PATH_BUF - 1 bytes, which alone would fit, but the x after
    // them makes the 5000 blanks part of the name: PATH_BUF + 5000 bytes in all.
    for (const std::string& line : {tooLong, "\"" + tooLong + "\"", blanksThenMore}) {
        scratch.Make("list", "a\n\n" + line + "\nb\n");
        NameList names = nullptr;
        RunError error = ReadListFile(&names, list.c_str());
        EXPECT_EQ(error.code, 6) << line.size();
        EXPECT_EQ(error.text, message) << line.size();
        // The name a, read before the failure, is still in the list and has to be freed.
        FreeNameList(names);
    }
}

TEST_F(ListFileTest, NamesFollowThoseAlreadyInList)
{
    scratch.Make("list", "b\nc\n");
    NameList list = nullptr;
    ASSERT_FALSE(AddString(&list, "a"));
    ASSERT_FALSE(ReadListFile(&list, (scratch.path() + "/list").c_str()));
    // Adding once more after the read shows that the list can still be extended at its end.
    ASSERT_FALSE(AddString(&list, "d"));
    std::vector<std::string> names;
    for (NameNode* node = list; node; node = node->next) names.push_back(node->name);
    EXPECT_EQ((std::vector<std::string>{"a", "b", "c", "d"}), names);
    FreeNameList(list);
}

TEST_F(ListFileTest, FileThatCannotBeReadIsError2)
{
    const std::string missing = scratch.path() + "/missing";
    struct Row {
        std::string fileName;
        std::string text;
    };
    // An empty name has a text of its own; for the other failures the text is just the file name.
    const Row rows[] = {
        {"", "List file name was not given!"},
        {missing, missing},
        // A directory opens on Linux but cannot be read.
        {scratch.path(), scratch.path()},
    };
    for (const Row& row : rows) {
        NameList list = nullptr;
        RunError error = ReadListFile(&list, row.fileName.c_str());
        EXPECT_EQ(error.code, 2) << row.fileName;
        EXPECT_EQ(error.text, row.text) << row.fileName;
        EXPECT_EQ(list, nullptr) << row.fileName;
    }
}

}  // namespace
