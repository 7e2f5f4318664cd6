/*
 * Checks that name lists own their names, keep the order given and refuse a name that does not
 * fit. Names are added through AddString, read back by walking the chain from its head, and
 * released with FreeNameList. Expected absolute paths start at /work/src, so the tests rely on the
 * fixture for the current directory.
 */
#include <string>
#include <vector>

#include "run/options.h"
#include "paths/path_test_fixture.h"

namespace {

class NameListTest : public PathTest {};

// Appends name to *list, which must succeed.
void Add(NameList* list, const char* name)
{
    RunError error = AddString(list, name);
    // A RunError tests true from code 0 up; the default code of -1 means success.
    EXPECT_FALSE(error) << name << ": " << error.text;
}

// The by-value parameter copies only the head and tail pointers, so the nodes still belong to the
// caller.
std::vector<std::string> Names(NameList list)
{
    std::vector<std::string> names;
    for (NameNode* node = list; node; node = node->next) names.push_back(node->name);
    return names;
}

TEST_F(NameListTest, AddStringAppendsCopiesInOrder)
{
    char word[] = "first";
    NameList list = nullptr;
    Add(&list, word);
    NameList head = list;
    // Changing the buffer after the call shows that the list holds its own copy: "first" must
    // still be read back.
    word[0] = 'F';
    Add(&list, "second");
    Add(&list, "");
    Add(&list, "third");
    EXPECT_EQ(head, list);
    EXPECT_EQ((std::vector<std::string>{"first", "second", "", "third"}), Names(list));
    FreeNameList(list);
}

TEST_F(NameListTest, AddStringStoresNamesWithSeparatorAbsolute)
{
    NameList list = nullptr;
    Add(&list, "sub/./*.c");
    Add(&list, "a:b");
    // '\' is a byte of a name, no separator.
    Add(&list, "A\\B.TXT");
    // The second byte of a double-byte character is no separator.
    SetLeadByte();
    Add(&list, "\x81\\x");
    // After the lead byte 0x81 the '/' is a second byte, and the '\' that follows is an ordinary
    // byte, so the name is stored as given.
    Add(&list, "\x81/\\x");
    EXPECT_EQ((std::vector<std::string>{"/work/src/sub/*.c", "a:b", "A\\B.TXT", "\x81\\x", "\x81/\\x"}),
              Names(list));
    FreeNameList(list);
}

TEST_F(NameListTest, ListsGrowIndependently)
{
    NameList targets = nullptr;
    NameList excludes = nullptr;
    for (int i = 0; i < 3; i++) {
        Add(&targets, ("t" + std::to_string(i)).c_str());
        Add(&excludes, ("x" + std::to_string(i)).c_str());
        Add(&targets, ("T" + std::to_string(i)).c_str());
    }
    EXPECT_EQ((std::vector<std::string>{"t0", "T0", "t1", "T1", "t2", "T2"}), Names(targets));
    EXPECT_EQ((std::vector<std::string>{"x0", "x1", "x2"}), Names(excludes));

    // A list started after another was freed owns only its own names.
    FreeNameList(targets);
    NameList fresh = nullptr;
    Add(&fresh, "a");
    Add(&fresh, "b");
    // Appending here goes through the tail of excludes, which freeing targets must not have
    // touched.
    Add(&excludes, "x3");
    EXPECT_EQ((std::vector<std::string>{"a", "b"}), Names(fresh));
    EXPECT_EQ((std::vector<std::string>{"x0", "x1", "x2", "x3"}), Names(excludes));
    FreeNameList(fresh);
    FreeNameList(excludes);
    // An empty list is accepted: the loop over its nodes never starts.
    FreeNameList(nullptr);
}

TEST_F(NameListTest, AddStringRefusesNameWhoseAbsoluteFormDoesNotFit)
{
    // The "a/" matters: only a name with a separator is made absolute, and so held to PATH_BUF.
    const std::string name = "a/" + std::string(PATH_BUF, 'x');
    NameList list = nullptr;
    RunError error = AddString(&list, name.c_str());
    EXPECT_EQ(error.code, 6);
    EXPECT_EQ(error.text, name);
    EXPECT_TRUE(error.isName);
    // The refusal comes before a node is allocated, so there is nothing to free.
    EXPECT_EQ(list, nullptr);
}

}  // namespace
