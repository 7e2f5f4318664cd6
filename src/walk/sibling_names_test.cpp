// Looking up a name among the entries of the list being presented.
#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "walk/fake_tree.h"

using namespace walk_fake;

namespace {

using Lines = std::vector<std::string>;

// For each entry, which of its lower-case and upper-case forms, and the
// fixed name "other", another entry of its list holds ('l', 'u', 'o').
Lines held;

int AskForCaseForms(const char* path, const TreeNode* node)
{
    std::string lower = node->name, upper = node->name;
    for (char& c : lower) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    for (char& c : upper) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
    std::string line = std::string(path) + " ";
    if (NameHeldBySibling(lower.c_str())) line += 'l';
    if (NameHeldBySibling(upper.c_str())) line += 'u';
    if (NameHeldBySibling("other")) line += 'o';
    held.push_back(line);
    return 0;
}

class SiblingNamesTest : public WalkTest {
protected:
    void SetUp() override
    {
        WalkTest::SetUp();
        held.clear();
    }
};

TEST_F(SiblingNamesTest, FindsOtherEntriesOfTheListByExactName)
{
    // Case forms among files, among directories and across the two kinds,
    // listed out of order; the entry itself never counts.
    for (const char* path : {"/w/zz", "/w/readme", "/w/Readme", "/w/README", "/w/a", "/w/ab", "/w/AB/",
                             "/w/Doc/", "/w/doc/x", "/w/DOC/X", "/w/DOC/other", "/w/q/"})
        tree.Add(path);
    settings.recursive = 1;
    EXPECT_EQ(0, WalkTarget("*", AskForCaseForms));
    EXPECT_EQ((Lines{
                  "/w/a ",
                  "/w/ab u",
                  "/w/README l",
                  "/w/Readme lu",
                  "/w/readme u",
                  "/w/zz ",
                  "/w/AB l",
                  "/w/DOC l",
                  "/w/DOC/other ",
                  "/w/DOC/X o",
                  "/w/Doc lu",
                  "/w/doc u",
                  "/w/doc/x ",
                  "/w/q ",
              }),
              held);
}

TEST_F(SiblingNamesTest, NothingIsHeldOutsideAWalk)
{
    EXPECT_FALSE(NameHeldBySibling("anything"));
    tree.Add("/w/a");
    tree.Add("/w/anything");
    EXPECT_EQ(0, WalkTarget("*", AskForCaseForms));
    EXPECT_FALSE(NameHeldBySibling("anything"));
}

}  // namespace

namespace {

// Notes the lower-case form of every name beginning with 'N' as taken, as a
// check run does for the names it gives.
int NoteLowerCase(const char* path, const TreeNode* node)
{
    std::string line = std::string(path) + " <- " + PathAsRead(path) + " ";
    std::string lower = node->name;
    for (char& c : lower) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    if (NameHeldBySibling(lower.c_str())) line += "held";
    held.push_back(line);
    if (node->name[0] == 'N' && line.back() != 'd') NoteNameTaken(lower.c_str());
    return 0;
}

TEST_F(SiblingNamesTest, NamesNotedAsTakenAreHeldAndPathsStayAsRead)
{
    for (const char* path : {"/w/NAME", "/w/nAME", "/w/NDIR/F", "/w/nDIR/"}) tree.Add(path);
    settings.recursive = 1;
    EXPECT_EQ(0, WalkTarget("*", NoteLowerCase));
    EXPECT_EQ((Lines{
                  "/w/NAME <- /w/NAME ",
                  "/w/nAME <- /w/nAME held",
                  "/w/NDIR <- /w/NDIR ",
                  "/w/NDIR/F <- /w/NDIR/F ",
                  "/w/nDIR <- /w/nDIR held",
              }),
              held);
}

}  // namespace
