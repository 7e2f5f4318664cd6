#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "walk/fake_tree.h"

using namespace walk_fake;

class SortTreeTest : public WalkTest {
protected:
    // Reads /w (with everything below it), sorts it by spec and returns the
    // names of its top list in order, each directory's sorted list after it
    // in brackets.
    std::string Sorted(const char* spec)
    {
        int error = 0;
        DirTree* read = ReadTree("/w", "*", READ_NODOTS | READ_RECURSE, &error);
        EXPECT_NE(nullptr, read);
        SortTree(read, spec);
        std::string out = Names(TreeTop(read));
        FreeTree(read);
        return out;
    }
    static std::string Names(const TreeNode* list)
    {
        std::string out;
        for (const TreeNode* node = list; node; node = node->next) {
            if (!out.empty()) out += ' ';
            out += node->name;
            if (node->children) out += " [" + Names(node->children) + "]";
        }
        return out;
    }
};

TEST_F(SortTreeTest, NamesCompareWithoutCaseFirstThenByTheirBytes)
{
    for (const char* name : {"Readme", "B", "AB_", "README", "a", "ABC", "ab"}) {
        tree.Add(std::string("/w/") + name);
    }
    EXPECT_EQ("a ab ABC AB_ B README Readme", Sorted("n"));
    EXPECT_EQ("Readme README B AB_ ABC ab a", Sorted("N"));
}

TEST_F(SortTreeTest, EveryKeyLetter)
{
    // name, size, time
    tree.Add("/w/x.c", 30, 100);
    tree.Add("/w/y", 10, 300);
    tree.Add("/w/z.B", 20, 200);
    tree.Add("/w/.a", 40, 50);
    tree.Add("/w/d/");
    tree.Add("/w/d/k.Z");
    tree.Add("/w/d/k.y");
    struct Case {
        const char* spec;
        const char* order;
    };
    const Case cases[] = {
        {"Fn", ".a x.c y z.B d [k.y k.Z]"},
        {"fn", "d [k.y k.Z] .a x.c y z.B"},
        // No extension comes first; a leading '.' does not start one.
        {"Fen", ".a y z.B x.c d [k.y k.Z]"},
        {"FEn", "x.c z.B .a y d [k.Z k.y]"},
        {"Fsn", "y z.B x.c .a d [k.y k.Z]"},
        {"FSn", ".a x.c z.B y d [k.y k.Z]"},
        {"Ftn", ".a x.c z.B y d [k.y k.Z]"},
        {"FTn", "y z.B x.c .a d [k.y k.Z]"},
        // Unknown letters compare equal and leave the decision to the next.
        {"F?n", ".a x.c y z.B d [k.y k.Z]"},
        {"Fnest", ".a x.c y z.B d [k.y k.Z]"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.order, Sorted(c.spec)) << c.spec;
}

TEST_F(SortTreeTest, LeadBytesCompareUnmappedTrailBytesMapped)
{
    // A code page where 0xE0 upper-cases to 0xC0 but is also a lead byte.
    upperCaseMap[0xE0] = 0xC0;
    leadByteTable[0xE0] = 1;
    tree.Add("/w/\xE0z");
    tree.Add("/w/\xC5z");
    tree.Add("/w/\xE0" "b");
    tree.Add("/w/\xE0" "A");
    EXPECT_EQ("\xC5z \xE0" "A \xE0" "b \xE0z", Sorted("n"));
}
