// End-to-end runs of the case conversion on scratch trees.
#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <string>
#include <vector>

#include "zarn_run.h"

namespace {

// Runs the built program inside scratch directories and holds its report, exit status and the
// names left on disk against exact expectations. Each test fills a directory, passes the words
// under test through this helper, which makes that directory the working directory so that
// relative patterns such as "*" apply to it, and then reads the names back. Nothing is shared
// between tests, but where one runs the program twice on a directory, the second run starts from
// what the first left.
RunResult Zarn(const ScratchDir& dir, const std::vector<std::string>& args)
{
    RunOptions opts;
    opts.cwd = dir.path();
    return RunZarnBinary(args, opts);
}

TEST(ConvertEndToEnd, TakenNameIsReportedAndBothEntriesStay)
{
    ScratchDir dir;
    dir.Make("README.TXT", "upper");
    dir.Make("readme.txt", "lower");
    RunResult r = Zarn(dir, {"*"});
    EXPECT_EQ(r.status, 0);
    // The arrow stands 20 characters after the start of the name: README.TXT takes 10 and gets 10
    // blanks, OLD/ in the next test takes 4 and gets 16.
    EXPECT_EQ(r.err, " README.TXT          => (Unable to change!)\n");
    // A refused name does not count as a conversion, so the directory's figure is 0 and the
    // failure appears in the closing bell line instead.
    EXPECT_EQ(AfterBanner(r.out),
              "\n" + dir.RealPath() + "/*\n\r    0\n No conversions!\n\a Unable to change 1 name(s)!\n");
    EXPECT_EQ(dir.List(), (std::vector<std::string>{"README.TXT", "readme.txt"}));
}

TEST(ConvertEndToEnd, AllKindsRecursiveReachesARenamedDirectorysContents)
{
    ScratchDir dir;
    dir.Make("README.TXT");
    dir.Make("OLD/NOTES.TXT");
    RunResult r = Zarn(dir, {"-a", "-r", "*"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    std::string d = dir.RealPath();
    // The order matters: files of the top directory, then the directory's own rename under a
    // header with its old name, then its contents under the new name. One change in each block
    // makes the total of 3.
    EXPECT_EQ(AfterBanner(r.out),
              "\n" + d + "/*\n README.TXT          => readme.txt\n\r    1\n"
              "\n" + d + "/OLD/\n OLD/                => old/\n\r    1\n"
              "\n" + d + "/old/*\n NOTES.TXT           => notes.txt\n\r    1\n"
              "\n TOTAL 3 name(s) have been converted.\n");
    EXPECT_EQ(dir.Tree(), (std::vector<std::string>{"old/", "old/notes.txt", "readme.txt"}));
}

TEST(ConvertEndToEnd, ColonIsAnOrdinaryByteOfAName)
{
    // No drive letter: "a:B" is the body, mixed in case, so the whole-name
    // rule wants -f for it.
    ScratchDir dir;
    dir.Make("a:B.TXT");
    // Capitals on both sides of the colon, so this name converts without -f.
    dir.Make("C:D.TXT");
    RunResult r = Zarn(dir, {"*"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(dir.List(), (std::vector<std::string>{"a:B.TXT", "c:d.txt"}));
    r = Zarn(dir, {"-f", "*"});
    EXPECT_EQ(dir.List(), (std::vector<std::string>{"a:b.txt", "c:d.txt"}));
}

TEST(ConvertEndToEnd, KindsAndRecursionChooseWhatIsRenamed)
{
    struct Row {
        std::vector<std::string> args;
        std::vector<std::string> tree;
    };
    // Without -d or -a files alone are renamed; -r adds the contents of SUB. The two -d rows end
    // alike because SUB holds no further directory.
    const Row rows[] = {
        {{"*"}, {"SUB/", "SUB/B.TXT", "a.txt"}},
        {{"-r", "*"}, {"SUB/", "SUB/b.txt", "a.txt"}},
        {{"-d", "*"}, {"A.TXT", "sub/", "sub/B.TXT"}},
        {{"-d", "-r", "*"}, {"A.TXT", "sub/", "sub/B.TXT"}},
        {{"-a", "*"}, {"a.txt", "sub/", "sub/B.TXT"}},
        {{"-a", "-r", "*"}, {"a.txt", "sub/", "sub/b.txt"}},
    };
    for (const Row& row : rows) {
        ScratchDir dir;
        dir.Make("A.TXT");
        dir.Make("SUB/B.TXT");
        RunResult r = Zarn(dir, row.args);
        SCOPED_TRACE(row.args[0] + " " + row.args[row.args.size() > 1 ? 1 : 0]);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(dir.Tree(), row.tree);
    }
}

TEST(ConvertEndToEnd, CheckModeReportsWhatARunDoesAndChangesNothing)
{
    ScratchDir real;
    ScratchDir check;
    for (const ScratchDir* dir : {&real, &check}) {
        dir->Make("README.TXT");
        dir->Make("keep.txt");
        dir->Make("DOCS/GUIDE.DOC");
    }
    RunResult r = Zarn(real, {"-a", "-r", "*"});
    RunResult c = Zarn(check, {"-a", "-r", "-c", "*"});
    EXPECT_EQ(c.status, 0);
    std::vector<std::string> before = {"DOCS/", "DOCS/GUIDE.DOC", "README.TXT", "keep.txt"};
    EXPECT_EQ(check.Tree(), before);
    // The same report but for the directory names and the summary.
    std::string realReport = AfterBanner(r.out);
    std::string checkReport = AfterBanner(c.out);
    for (auto [report, dir] : {std::pair{&realReport, real.RealPath()},
                               std::pair{&checkReport, check.RealPath()}}) {
        // The search restarts at the beginning after each replacement and ends because "D" cannot
        // contain the path again.
        for (size_t pos; (pos = report->find(dir)) != std::string::npos;) {
            report->replace(pos, dir.size(), "D");
        }
    }
    // A real run reaches the renamed directory's contents under its new
    // name; check mode leaves it under the old.
    size_t at = realReport.find("D/docs/*");
    ASSERT_NE(at, std::string::npos) << realReport;
    realReport.replace(at, 8, "D/DOCS/*");
    EXPECT_EQ(checkReport.substr(0, checkReport.find("\n TOTAL")),
              realReport.substr(0, realReport.find("\n TOTAL")));
    // The three are README.TXT, DOCS and GUIDE.DOC; keep.txt is already in lower case.
    EXPECT_NE(checkReport.find("\n TOTAL 3 name(s) can be converted. (check/debug mode)\n"), std::string::npos)
        << checkReport;
}

TEST(ConvertEndToEnd, QuietRunPrintsOneLinePerDirectory)
{
    ScratchDir dir;
    dir.Make("A.TXT");
    dir.Make("B.TXT");
    RunResult r = Zarn(dir, {"-q", "*"});
    // The path is indented by seven blanks so that, after the carriage return, the five characters
    // of the count land in front of it on a terminal.
    EXPECT_EQ(AfterBanner(r.out), "       " + dir.RealPath() + "/*\r    2\n\n TOTAL 2 name(s) have been converted.\n");

    ScratchDir quieter;
    quieter.Make("A.TXT");
    r = Zarn(quieter, {"-qq", "*"});
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(quieter.List(), std::vector<std::string>{"a.txt"});
}

TEST(ConvertEndToEnd, AbsoluteExclusionCoversADirectorysTree)
{
    ScratchDir dir;
    dir.Make("KEEP/A.TXT");
    dir.Make("KEEP/DEEP/B.TXT");
    dir.Make("GO/C.TXT");
    // The lone "-" ends the exclusions; without it "*" would be one more exclusion and the run
    // would have no target.
    RunResult r = Zarn(dir, {"-r", "-x", dir.RealPath() + "/KEEP", "-", "*"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(dir.Tree(),
              (std::vector<std::string>{"GO/", "GO/c.txt", "KEEP/", "KEEP/A.TXT", "KEEP/DEEP/", "KEEP/DEEP/B.TXT"}));
}

}  // namespace
