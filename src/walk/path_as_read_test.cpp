// Below a directory renamed during the walk, entries are reached under the
// directory's new name but selected by the path they were read under.
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "walk/fake_tree.h"

using namespace walk_fake;

namespace {

using Lines = std::vector<std::string>;

// Each entry as "walked path <- path as read"; directories whose name
// begins with R are renamed to their lower-case form, as the entry
// processor would.
Lines seen;

int RenameRDirectories(void* context, const char* path, const TreeNode* node)
{
    Walker& walker = WalkerOf(context);
    seen.push_back(std::string(path) + " <- " + PathAsRead(walker, path));
    if ((node->attr & FILE_DIRECTORY) && node->name[0] == 'R') {
        std::string renamed = node->name;
        for (char& c : renamed) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
        NoteEntryRenamed(walker, (renamed + "-new").c_str());
    }
    return 0;
}

class PathAsReadTest : public WalkTest {
protected:
    void SetUp() override
    {
        WalkTest::SetUp();
        seen.clear();
    }
};

TEST_F(PathAsReadTest, RenamedDirectoriesContentsKeepThePathTheyWereReadUnder)
{
    tree.Add("/w/A/R2/F");
    tree.Add("/w/R1/B/R3/G");
    tree.Add("/w/R1/H");
    tree.Add("/w/Z/I");
    recursive = true;
    EXPECT_EQ(0, Walk("*", RenameRDirectories));
    EXPECT_EQ((Lines{
                  "/w/A <- /w/A",
                  "/w/A/R2 <- /w/A/R2",
                  "/w/A/r2-new/F <- /w/A/R2/F",
                  "/w/R1 <- /w/R1",
                  "/w/r1-new/H <- /w/R1/H",
                  "/w/r1-new/B <- /w/R1/B",
                  "/w/r1-new/B/R3 <- /w/R1/B/R3",
                  "/w/r1-new/B/r3-new/G <- /w/R1/B/R3/G",
                  "/w/Z <- /w/Z",
                  "/w/Z/I <- /w/Z/I",
              }),
              seen);
    // Outside a walk, and for any other string, the path is its own.
    const char* other = "/w/R1/H";
    EXPECT_EQ(other, PathAsRead(walker, other));
}

}  // namespace
