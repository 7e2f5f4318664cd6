// A check run says what a real run will do: a new name that another entry
// of the directory already holds, or that an entry before it in the same
// run has just taken, is refused in both.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "zarn_run.h"

namespace {

struct CollisionCase {
    const char* what;
    std::vector<const char*> entries;   // a trailing '/' makes a directory
    std::vector<std::string> args;
    const char* failures;               // standard error of both runs
};

const CollisionCase cases[] = {
    {"lower-case name already there", {"README.TXT", "readme.txt", "B.TXT"}, {"*"},
     " README.TXT          => (Unable to change!)\n"},
    {"held by a directory", {"DOCS", "docs/"}, {"-a", "*"}, " DOCS                => (Unable to change!)\n"},
    {"directory's name held by a file", {"SRC/", "src"}, {"-d", "*"}, " SRC/                => (Unable to change!)\n"},
    {"upper case, forced, both sides", {"Abc", "abc", "ABC"}, {"-u", "-f", "*"},
     " Abc                 => (Unable to change!)\n abc                 => (Unable to change!)\n"},
    {"taken earlier in the same run", {"aBc", "abc", "Xy/", "xY/"}, {"-a", "-u", "-f", "*"},
     " abc                 => (Unable to change!)\n xY/                 => (Unable to change!)\n"},
    {"below, with -r", {"sub/NOTES.TXT", "sub/notes.txt", "sub/OTHER.TXT"}, {"-r", "*.TXT"},
     " NOTES.TXT           => (Unable to change!)\n"},
    {"no collision with itself", {"ONLY.TXT"}, {"*"}, ""},
};

// Standard output without the banner and the summary, which differ.
std::string ReportLines(const std::string& out)
{
    std::string lines = AfterBanner(out);
    return lines.substr(0, std::min(lines.find("\n TOTAL"), lines.find(" No conversions!")));
}

TEST(CheckCollision, CheckRunReportsWhatTheRealRunDoes)
{
    for (const CollisionCase& c : cases) {
        ScratchDir checked, changed;
        for (const char* entry : c.entries) {
            checked.Make(entry);
            changed.Make(entry);
        }
        std::vector<std::string> checkArgs = c.args;
        checkArgs.insert(checkArgs.begin(), "-c");
        RunOptions opts;
        opts.cwd = checked.path();
        RunResult check = RunZarnBinary(checkArgs, opts);
        opts.cwd = changed.path();
        RunResult real = RunZarnBinary(c.args, opts);

        EXPECT_EQ(c.failures, check.err) << c.what;
        EXPECT_EQ(c.failures, real.err) << c.what;
        std::string expected = ReportLines(real.out);
        size_t at;
        while ((at = expected.find(changed.RealPath())) != std::string::npos)
            expected.replace(at, changed.RealPath().size(), checked.RealPath());
        EXPECT_EQ(expected, ReportLines(check.out)) << c.what;
        EXPECT_EQ(0, check.status) << c.what;
        // The check's summary counts the refusals as the real run's does.
        std::string failures = c.failures;
        int count = static_cast<int>(std::count(failures.begin(), failures.end(), '\n'));
        std::string figure = "\a Unable to change " + std::to_string(count) + " name(s)!\n";
        EXPECT_EQ(count != 0, check.out.find(figure) != std::string::npos) << c.what << check.out;
        EXPECT_EQ(count != 0, real.out.find(figure) != std::string::npos) << c.what << real.out;
    }
}

}  // namespace
