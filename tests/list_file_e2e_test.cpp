// List files named on the command line, seen through the names that a
// check run reports.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "zarn_run.h"

namespace {

// The old names of the change lines, in report order.
std::vector<std::string> ReportedNames(const std::string& out)
{
    std::vector<std::string> names;
    std::istringstream lines(out);
    std::string line;
    while (std::getline(lines, line)) {
        size_t arrow = line.find(" => ");
        if (arrow == std::string::npos || line.empty() || line[0] != ' ') continue;
        std::string name = line.substr(1, arrow - 1);
        name.erase(name.find_last_not_of(' ') + 1);
        names.push_back(name);
    }
    return names;
}

class ListFileRun : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const char* name : {"A.TXT", "B.TXT", "C.TXT", "@FOO", "@BAR", "sub/D.TXT"}) scratch.Make(name);
    }
    std::vector<std::string> Check(std::vector<std::string> args)
    {
        args.insert(args.begin(), "-c");
        RunOptions opts;
        opts.cwd = scratch.path();
        last = RunZarnBinary(args, opts);
        EXPECT_EQ(0, last.status) << last.err;
        return ReportedNames(last.out);
    }
    ScratchDir scratch;
    RunResult last;
};

using Names = std::vector<std::string>;

TEST_F(ListFileRun, ListedNamesAreTargets)
{
    scratch.Make("list", "A.TXT\n\n  \"C.TXT\"  \r\n-r\n@FOO\n");
    EXPECT_EQ((Names{"A.TXT", "C.TXT", "@FOO"}), Check({"@list"}));
    // A name with a separator is taken from the current directory.
    scratch.Make("sublist", "sub/*.TXT\n");
    EXPECT_EQ(Names{"D.TXT"}, Check({"@sublist"}));
}

TEST_F(ListFileRun, ListedNamesKeepTheirPlaceAmongTargets)
{
    scratch.Make("list", "C.TXT\nA.TXT\n");
    EXPECT_EQ((Names{"B.TXT", "C.TXT", "A.TXT"}), Check({"B.TXT", "@list"}));
    EXPECT_EQ((Names{"C.TXT", "A.TXT", "B.TXT"}), Check({"@list", "B.TXT"}));
}

TEST_F(ListFileRun, ListedNamesAreExcluded)
{
    scratch.Make("xlist", "A.TXT\n");
    // The exclusion state stays on after the list: C.TXT is excluded too.
    EXPECT_EQ(Names{"B.TXT"}, Check({"*.TXT", "-x", "@xlist", "C.TXT"}));
    // A list after a plain exclusion is read as well, up to the next switch.
    EXPECT_EQ(Names{"C.TXT"}, Check({"-x", "B.TXT", "@xlist", "-c", "*.TXT"}));
}

TEST_F(ListFileRun, EscapedNameIsExcludedAndNextListIsRead)
{
    // -x@ excludes the name @foo itself; @bar is then a list file.
    scratch.Make("bar", "B.TXT\n");
    EXPECT_EQ((Names{"@BAR", "A.TXT", "C.TXT"}), Check({"*", "-x@", "@foo", "@bar"}));
}

TEST_F(ListFileRun, ListedDirectoryExcludesEverythingBelowIt)
{
    scratch.Make("xlist", "./sub\n");
    EXPECT_EQ((Names{"A.TXT", "B.TXT", "C.TXT"}), Check({"-r", "?.TXT", "-x", "@xlist"}));
}

TEST_F(ListFileRun, ListThatCannotBeOpenedEndsRun)
{
    RunOptions opts;
    opts.cwd = scratch.path();
    struct {
        std::vector<std::string> args;
        std::string err;
    } const cases[] = {
        {{"@"}, "\n**ERROR 2 - OPEN: List file name was not given!\n"},
        {{"A.TXT", "-x", "@"}, "\n**ERROR 2 - OPEN: List file name was not given!\n"},
        {{"@missing"}, "\n**ERROR 2 - OPEN: missing\n"},
        {{"A.TXT", "-x", "@missing"}, "\n**ERROR 2 - OPEN: missing\n"},
        {{"@sub"}, "\n**ERROR 2 - OPEN: sub\n"},
    };
    for (const auto& c : cases) {
        RunResult r = RunZarnBinary(c.args, opts);
        EXPECT_EQ(2, r.status) << c.args[0];
        EXPECT_EQ(c.err, r.err) << c.args[0];
    }

    scratch.Make("secret", "A.TXT\n");
    ASSERT_EQ(0, chmod((scratch.path() + "/secret").c_str(), 0));
    opts.unprivileged = true;
    RunResult r = RunZarnBinary({"-c", "@secret"}, opts);
    EXPECT_EQ(2, r.status);
    EXPECT_EQ("\n**ERROR 2 - OPEN: secret\n", r.err);
}

}  // namespace
