// Symbolic links that a run's renames break, from outside: named on
// standard error after the run, predicted by a check run, pointed at the
// new names with --fix-links, and pointed back by --undo.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "zarn_run.h"

namespace {

using Names = std::vector<std::string>;

class LinksE2E : public ::testing::Test {
protected:
    void SetUp() override
    {
        top = tree.RealPath();
        elsewhere.Make("KEEP.TXT", "kept");
    }
    void Link(const std::string& target, const std::string& name) const
    {
        ASSERT_EQ(symlink(target.c_str(), (top + "/" + name).c_str()), 0) << name;
    }
    std::string Target(const std::string& name) const
    {
        char buf[PATH_BUF];
        ssize_t n = readlink((top + "/" + name).c_str(), buf, sizeof buf);
        return n < 0 ? "" : std::string(buf, static_cast<size_t>(n));
    }
    RunResult Zarn(const std::vector<std::string>& args) const
    {
        return RunZarnBinary(args, InFolder(top, state.path()));
    }

    ScratchDir tree, elsewhere, state;
    std::string top;
};

}  // namespace

// The run that the report of the problem gave.
TEST_F(LinksE2E, RunNamesTheLinkItLeftDangling)
{
    tree.Make("DOCS/FILE.TXT", "hi\n");
    Link("DOCS/FILE.TXT", "LINK");
    RunResult r = Zarn({"-a", "-r", "*"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "zarn: " + top + "/link -> DOCS/FILE.TXT no longer resolves\n"
                     "zarn: 1 link no longer resolves; --fix-links rewrites such links\n");
    EXPECT_EQ(Target("link"), "DOCS/FILE.TXT");
}

// Relative and absolute links into what the run renames, one that led
// nowhere before the run, one out of the tree, and one the run does not
// touch: only the three it breaks are named, predicted, fixed and put back.
TEST_F(LinksE2E, BrokenLinksArePredictedFixedAndPointedBackByUndo)
{
    tree.Make("DOCS/FILE.TXT", "hi\n");
    tree.Make("DOCS/SUB/");
    tree.Make("readme", "r");
    Link("DOCS/FILE.TXT", "LINK");
    Link(top + "/DOCS/FILE.TXT", "ABS");
    Link("../FILE.TXT", "DOCS/SUB/UP");
    Link("NOWHERE", "DANGLING");
    Link(elsewhere.RealPath() + "/KEEP.TXT", "OUT");
    Link("readme", "R");
    const Names before = DescribeTree(top);
    const std::string abs = top + "/abs -> " + top + "/DOCS/FILE.TXT";
    const std::string link = top + "/link -> DOCS/FILE.TXT";
    const std::string up = top + "/docs/sub/up -> ../FILE.TXT";

    RunResult r = Zarn({"-c", "-a", "-r", "*"});
    EXPECT_EQ(r.err, "zarn: " + abs + " would no longer resolve\n"
                     "zarn: " + up + " would no longer resolve\n"
                     "zarn: " + link + " would no longer resolve\n"
                     "zarn: 3 links would no longer resolve; --fix-links rewrites such links\n");
    r = Zarn({"-c", "--fix-links", "-a", "-r", "*"});
    EXPECT_EQ(r.err, "zarn: " + abs + " would be rewritten to " + top + "/docs/file.txt\n"
                     "zarn: " + up + " would be rewritten to ../file.txt\n"
                     "zarn: " + link + " would be rewritten to docs/file.txt\n"
                     "zarn: 3 links would be rewritten to the new names\n");
    EXPECT_EQ(DescribeTree(top), before);
    EXPECT_EQ(state.List("zarn"), Names{});

    r = Zarn({"--fix-links", "-a", "-r", "*"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "zarn: " + abs + " rewritten to " + top + "/docs/file.txt\n"
                     "zarn: " + up + " rewritten to ../file.txt\n"
                     "zarn: " + link + " rewritten to docs/file.txt\n"
                     "zarn: 3 links rewritten to the new names\n");
    EXPECT_EQ(Target("link"), "docs/file.txt");
    EXPECT_EQ(Target("abs"), top + "/docs/file.txt");
    EXPECT_EQ(Target("docs/sub/up"), "../file.txt");
    EXPECT_EQ(Target("dangling"), "NOWHERE");
    EXPECT_EQ(Target("out"), elsewhere.RealPath() + "/KEEP.TXT");
    EXPECT_EQ(Target("r"), "readme");
    for (const char* name : {"link", "abs", "docs/sub/up"}) EXPECT_EQ(FileContent(top + "/" + name), "hi\n") << name;
    EXPECT_EQ(FileContent(elsewhere.path() + "/KEEP.TXT"), "kept");
    const Names fixed = DescribeTree(top);

    // The undo points the links back before it renames them back; the redo
    // gives the run's result again.
    r = Zarn({"-qq", "--undo"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(DescribeTree(top), before) << r.err;
    EXPECT_NE(r.err.find("zarn: " + top + "/link -> docs/file.txt points back at DOCS/FILE.TXT\n"), std::string::npos)
        << r.err;
    r = Zarn({"-qq", "--redo"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(DescribeTree(top), fixed) << r.err;
}

// A run that breaks no link says nothing more than before.
TEST_F(LinksE2E, LinksTheRunDoesNotBreakAreNotNamed)
{
    tree.Make("docs/file.txt", "hi\n");
    Link("docs/file.txt", "LINK");
    Link("MISSING/FILE", "GONE");
    RunResult r = Zarn({"-a", "-r", "*"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(tree.List(), (Names{"docs", "gone", "link"}));
    EXPECT_EQ(FileContent(top + "/link"), "hi\n");
}
