// Looking up a name among the entries of the list being presented.
#include <gtest/gtest.h>

#include <cctype>
#include <map>
#include <string>
#include <vector>

#include "walk/fake_tree.h"

using namespace walk_fake;

namespace {

using Lines = std::vector<std::string>;

// For each entry, which of its lower-case and upper-case forms, and the
// fixed name "other", another entry of its list holds ('l', 'u', 'o').
Lines held;

int AskForCaseForms(void* context, const char* path, const TreeNode* node)
{
    Walker& walker = WalkerOf(context);
    std::string lower = node->name, upper = node->name;
    for (char& c : lower) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    for (char& c : upper) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
    std::string line = std::string(path) + " ";
    if (NameHeldBySibling(walker, lower.c_str())) line += 'l';
    if (NameHeldBySibling(walker, upper.c_str())) line += 'u';
    if (NameHeldBySibling(walker, "other")) line += 'o';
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
    recursive = true;
    EXPECT_EQ(0, Walk("*", AskForCaseForms));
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
    EXPECT_FALSE(NameHeldBySibling(walker, "anything"));
    tree.Add("/w/a");
    tree.Add("/w/anything");
    EXPECT_EQ(0, Walk("*", AskForCaseForms));
    EXPECT_FALSE(NameHeldBySibling(walker, "anything"));
}

}  // namespace

namespace {

// Notes the lower-case form of every name beginning with 'N' as taken, as a
// check run does for the names it gives.
int NoteLowerCase(void* context, const char* path, const TreeNode* node)
{
    Walker& walker = WalkerOf(context);
    std::string line = std::string(path) + " <- " + PathAsRead(walker, path) + " ";
    std::string lower = node->name;
    for (char& c : lower) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    if (NameHeldBySibling(walker, lower.c_str())) line += "held";
    held.push_back(line);
    if (node->name[0] == 'N' && line.back() != 'd') NoteNameTaken(walker, lower.c_str());
    return 0;
}

TEST_F(SiblingNamesTest, NamesNotedAsTakenAreHeldAndPathsStayAsRead)
{
    for (const char* path : {"/w/NAME", "/w/nAME", "/w/NDIR/F", "/w/nDIR/"}) tree.Add(path);
    recursive = true;
    EXPECT_EQ(0, Walk("*", NoteLowerCase));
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

namespace {

// The name each entry asks for, by its path; entries not named ask for
// nothing.  An entry not refused notes its name as taken, as a check run
// does.
std::map<std::string, std::string> asks;

int AskAndNote(void* context, const char* path, const TreeNode*)
{
    Walker& walker = WalkerOf(context);
    auto it = asks.find(path);
    if (it == asks.end()) return 0;
    const char* name = it->second.c_str();
    bool taken = NameHeldBySibling(walker, name);
    held.push_back(std::string(path) + (taken ? " held" : " free"));
    if (!taken) NoteNameTaken(walker, name);
    return 0;
}

// Each case is a directory of its own, and so a list of its own.
struct AskCase {
    std::vector<const char*> entries;   // under /w/<case>/, a trailing '/' for a directory
    const char* asker;
    const char* name;
    bool heldExpected;
};

void RunAskCases(FakeTree& tree, Walker& walker, const std::vector<AskCase>& cases)
{
    asks.clear();
    Lines expected;
    for (size_t i = 0; i < cases.size(); i++) {
        std::string dir = "/w/" + std::to_string(10 + i) + "/";
        for (const char* entry : cases[i].entries) tree.Add(dir + entry);
        std::string asker = dir + cases[i].asker;
        asks[asker] = cases[i].name;
        expected.push_back(asker + (cases[i].heldExpected ? " held" : " free"));
    }
    EXPECT_EQ(0, WalkTargetWith(walker, "*", AskAndNote, true));
    EXPECT_EQ(expected, held);
}

TEST_F(SiblingNamesTest, BytesThatOnlyLookLikeCaseFormsAreOtherNames)
{
    // Bytes differing by 0x20 that are no letters: the two names are
    // different names without case, and the other entry holds the one asked
    // for.  Names of eight bytes and more are compared in blocks of eight,
    // shorter ones byte by byte.
    RunAskCases(tree, walker, {
                          {{"a@bcdefghij", "A`BCDEFGHIJ"}, "a@bcdefghij", "A`BCDEFGHIJ", true},
                          {{"abcdefgh[", "ABCDEFGH{"}, "abcdefgh[", "ABCDEFGH{", true},
                          {{"a@b", "A`B"}, "a@b", "A`B", true},
                          {{"x\xC1yz.TXT", "X\xE1YZ.TXT"}, "x\xC1yz.TXT", "X\xE1YZ.TXT", true},
                          {{"abc", "ABCD"}, "abc", "ABCD", true},
                          {{"abcdefgh", "ABCDEFGHI"}, "abcdefgh", "ABCDEFGHI", true},
                          {{"abcdefghij", "other"}, "abcdefghij", "ABCDEFGHIJ", false},
                          {{"abcdefghij", "ABCDEFGHIJ"}, "abcdefghij", "ABCDEFGHIJ", true},
                          {{"a@b", "c"}, "a@b", "A@B", false},
                          {{"file", "FILE/"}, "file", "FILE", true},
                          {{"dir/", "b", "c", "DIR"}, "dir", "DIR", true},
                      });
}

TEST_F(SiblingNamesTest, NationalLettersPairThroughTheMap)
{
    // 0xE1 is the small form of 0xC1; 0xE0 has no other form.
    upperCaseMap[0xE1] = 0xC1;
    RunAskCases(tree, walker, {
                          {{"\xC1long_name", "\xE0long_name"}, "\xC1long_name", "\xE1LONG_NAME", false},
                          {{"\xC1long_name", "\xE0long_name"}, "\xC1long_name", "\xE0long_name", true},
                          {{"\xC1" "b", "\xE0" "b"}, "\xC1" "b", "\xE0" "b", true},
                      });
}

TEST_F(SiblingNamesTest, ANameGivenOutsideItsCaseFormsIsHeldForTheEntriesAfter)
{
    // x takes Y, a name no entry holds; y then asks for Y, its own upper
    // case, and finds it held by x.
    tree.Add("/w/x");
    tree.Add("/w/y");
    asks = {{"/w/x", "Y"}, {"/w/y", "Y"}};
    EXPECT_EQ(0, Walk("*", AskAndNote));
    EXPECT_EQ((Lines{"/w/x free", "/w/y held"}), held);
}

}  // namespace
