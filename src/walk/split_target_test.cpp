/*
 * Checks SplitTarget against a small fake tree: a target naming a directory resolves whole with
 * the mask "*.*", otherwise what follows its last '/' becomes the mask. A table of targets,
 * failing ones included, goes through one shared checker.
 */
#include <gtest/gtest.h>

#include <string>

#include "walk/fake_tree.h"

using namespace walk_fake;

class SplitTargetTest : public WalkTest {
protected:
    void SetUp() override
    {
        WalkTest::SetUp();
        // One file and one directory, so that "a.txt" ends up as a mask while "SRC" resolves
        // whole.
        tree.Add("/w/a.txt");
        tree.Add("/w/SRC/");
    }
};

struct SplitCase {
    const char* path;
    int result;
    const char* dir;
    const char* mask;
};

static void CheckSplits(const SplitCase* cases, size_t count)
{
    for (size_t i = 0; i < count; i++) {
        const SplitCase& c = cases[i];
        // The filler shows that a failing split writes to neither buffer: SplitTarget copies its
        // results out only after its last check.
        char dir[PATH_BUF] = "untouched";
        char mask[PATH_BUF] = "untouched";
        EXPECT_EQ(c.result, SplitTarget(c.path, dir, mask)) << c.path;
        EXPECT_STREQ(c.dir, dir) << c.path;
        EXPECT_STREQ(c.mask, mask) << c.path;
    }
}

TEST_F(SplitTargetTest, SplitsIntoDirectoryAndMask)
{
    // One byte over the longest target accepted, PATH_BUF - 1, since the ending 0 needs room too.
    const std::string tooLong(PATH_BUF, 'x');
    const SplitCase cases[] = {
        {"*.txt", 0, "/w", "*.txt"},
        {"SRC", 0, "/w/SRC", "*.*"},
        {"SRC/", 0, "/w/SRC", "*.*"},
        {"SRC/*.c", 0, "/w/SRC", "*.c"},
        // '\' is an ordinary byte of a Linux name: no directory of the
        // target, and never the root.
        {"SRC\\*.c", 0, "/w", "SRC\\*.c"},
        {"\\*", 0, "/w", "\\*"},
        {"a.txt", 0, "/w", "a.txt"},
        {".", 0, "/w", "*.*"},
        {"/", 0, "/", "*.*"},
        {"/x*", 0, "/", "x*"},
        {"/w/SRC/../a.txt", 0, "/w", "a.txt"},
        // ':' is an ordinary byte of a Linux name.
        {"c:*.z", 0, "/w", "c:*.z"},
        // A missing directory, or a file where a directory must be.
        {"nodir/x", PERR_NOT_FOUND, "untouched", "untouched"},
        {"a.txt/", PERR_NOT_DIR, "untouched", "untouched"},
        {tooLong.c_str(), PERR_NAME_TOO_LONG, "untouched", "untouched"},
    };
    CheckSplits(cases, std::size(cases));
}

TEST_F(SplitTargetTest, EitherOutputMayBeLeftOut)
{
    char dir[PATH_BUF];
    char mask[PATH_BUF];
    // The '/' at index 3 parts "SRC" from "*.c"; a null output is skipped and the other still
    // written.
    EXPECT_EQ(0, SplitTarget("SRC/*.c", dir, nullptr));
    EXPECT_STREQ("/w/SRC", dir);
    EXPECT_EQ(0, SplitTarget("SRC/*.c", nullptr, mask));
    EXPECT_STREQ("*.c", mask);
}
