// The layout of a long-name value, seen from outside: the manual's example
// of writing one with setfattr works as shown, and a value written by hand
// without the header is no long name.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/xattr.h>

#include "zarn_run.h"

namespace {

const char* const ATTR = "user..LONGNAME";

// The lines of the manual's example block that begins with a setfattr
// command, with groff's "\-" turned into '-'.
std::vector<std::string> ManualExample()
{
    std::ifstream in(ZARN_SOURCE_DIR "/man/zarn.1");
    std::vector<std::string> lines;
    std::string line;
    bool inside = false;
    while (std::getline(in, line)) {
        if (line.rfind("setfattr ", 0) == 0) inside = true;
        if (!inside) continue;
        if (line == ".EE") break;
        for (size_t at; (at = line.find("\\-")) != std::string::npos;) line.replace(at, 2, "-");
        lines.push_back(line);
    }
    return lines;
}

class LongNameLayout : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir.Make("F");
        if (setxattr((dir.path() + "/F").c_str(), ATTR, "x", 1, 0) != 0)
            GTEST_SKIP() << "no user extended attributes on the file system of " << dir.path();
        removexattr((dir.path() + "/F").c_str(), ATTR);
        opts.cwd = dir.path();
    }
    ScratchDir dir;
    RunOptions opts;
};

TEST_F(LongNameLayout, ManualExampleWritesALongNameThatIsApplied)
{
    if (std::system("command -v setfattr >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "setfattr is not installed (package attr)";
    const std::vector<std::string> example = ManualExample();
    ASSERT_EQ(2u, example.size());
    ASSERT_EQ(0, std::system(("cd '" + dir.path() + "' && " + example[0]).c_str())) << example[0];
    ASSERT_EQ("zarn -L! F", example[1]);
    RunResult r = RunZarnBinary({"-L!", "F"}, opts);
    EXPECT_EQ(0, r.status) << r.err;
    EXPECT_NE(std::string::npos, r.out.find(" F                   => LONG NAME.TXT\n")) << r.out;
    EXPECT_EQ(std::vector<std::string>{"LONG NAME.TXT"}, dir.List());
}

TEST_F(LongNameLayout, PlainTextValueIsNoLongName)
{
    const std::string path = dir.path() + "/F";
    const std::string text = "LONG NAME.TXT";
    ASSERT_EQ(0, setxattr(path.c_str(), ATTR, text.data(), text.size(), 0));
    for (const char* mode : {"-L", "-L!"}) {
        RunResult r = RunZarnBinary({mode, "*"}, opts);
        EXPECT_EQ(0, r.status) << mode;
        EXPECT_EQ(std::string::npos, r.out.find("=>")) << mode << "\n" << r.out;
        EXPECT_EQ("", r.err) << mode;
    }
    EXPECT_EQ(std::vector<std::string>{"F"}, dir.List());
    char value[64];
    ssize_t n = getxattr(path.c_str(), ATTR, value, sizeof value);
    EXPECT_EQ(text, std::string(value, n > 0 ? static_cast<size_t>(n) : 0));
}

}  // namespace
