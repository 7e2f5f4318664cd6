#include <string>
#include <vector>

#include "run/settings.h"
#include "paths/path_test_fixture.h"

namespace {

class NameListTest : public PathTest {};

std::vector<std::string> Names(NameList list)
{
    std::vector<std::string> names;
    for (NameNode* node = list; node; node = node->next) names.push_back(node->name);
    return names;
}

TEST_F(NameListTest, AddStringAppendsCopiesInOrder)
{
    char word[] = "first";
    NameList list = AddString(nullptr, word);
    NameList head = list;
    word[0] = 'F';
    list = AddString(list, "second");
    list = AddString(list, "");
    list = AddString(list, "third");
    EXPECT_EQ(head, list);
    EXPECT_EQ((std::vector<std::string>{"first", "second", "", "third"}), Names(list));
    FreeNameList(list);
}

TEST_F(NameListTest, AddStringStoresNamesWithSeparatorAbsolute)
{
    SetPlatformHasDrives(true);
    NameList list = nullptr;
    for (const char* name : {"x\\y", "../*.c", "C:*.txt", "*.TXT", "d:/"}) list = AddString(list, name);
    EXPECT_EQ((std::vector<std::string>{"C:/WORK/SRC/x/y", "C:/WORK/*.c", "C:*.txt", "*.TXT", "D:/"}),
              Names(list));
    FreeNameList(list);

    SetPlatformHasDrives(false);
    list = AddString(nullptr, "sub/./*.c");
    list = AddString(list, "a:b");
    // '\' is a byte of a name, no separator, without drives.
    list = AddString(list, "A\\B.TXT");
    // The second byte of a double-byte character is no separator.
    SetLeadByte();
    list = AddString(list, "\x81\\x");
    list = AddString(list, "\x81/\\x");
    EXPECT_EQ((std::vector<std::string>{"/work/src/sub/*.c", "a:b", "A\\B.TXT", "\x81\\x", "\x81/\\x"}),
              Names(list));
    FreeNameList(list);
}

TEST_F(NameListTest, ListsGrowIndependently)
{
    NameList targets = nullptr;
    NameList excludes = nullptr;
    for (int i = 0; i < 3; i++) {
        targets = AddString(targets, ("t" + std::to_string(i)).c_str());
        excludes = AddString(excludes, ("x" + std::to_string(i)).c_str());
        targets = AddString(targets, ("T" + std::to_string(i)).c_str());
    }
    EXPECT_EQ((std::vector<std::string>{"t0", "T0", "t1", "T1", "t2", "T2"}), Names(targets));
    EXPECT_EQ((std::vector<std::string>{"x0", "x1", "x2"}), Names(excludes));

    // A list started after another was freed owns only its own names.
    FreeNameList(targets);
    NameList fresh = AddString(nullptr, "a");
    fresh = AddString(fresh, "b");
    excludes = AddString(excludes, "x3");
    EXPECT_EQ((std::vector<std::string>{"a", "b"}), Names(fresh));
    EXPECT_EQ((std::vector<std::string>{"x0", "x1", "x2", "x3"}), Names(excludes));
    FreeNameList(fresh);
    FreeNameList(excludes);
    FreeNameList(nullptr);
}

TEST_F(NameListTest, AddStringRefusesNameWhoseAbsoluteFormDoesNotFit)
{
    const std::string name = "a/" + std::string(PATH_BUF, 'x');
    EXPECT_EXIT(AddString(nullptr, name.c_str()), ::testing::ExitedWithCode(6),
                "^\n\\*\\*ERROR 6 - NAME: a/x+\n$");
}

}  // namespace
