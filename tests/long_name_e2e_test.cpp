// End-to-end runs of the .LONGNAME forms on real extended attributes of the
// scratch directory's file system.
#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string>
#include <sys/xattr.h>
#include <vector>

#include "zarn_run.h"

namespace {

// Runs the zarn binary on scratch files that carry a long name in an extended attribute, then
// compares the report, the directory listing and the stored bytes. Each test writes an encoded
// value first, runs one -L form and reads the value back undecoded, so header and text are both
// checked. Where the attribute cannot be set, the test is skipped rather than failed.
const char* const ATTR = "user..LONGNAME";

std::string Value(const std::string& text)
{
    // Two fixed bytes, then the text's length in two bytes, low byte first: "README.TXT" gives FD
    // FF 0A 00 and its 10 characters, 14 bytes in all. A text above 65535 bytes would not fit the
    // length field.
    std::string value = "\xFD\xFF";
    value += static_cast<char>(text.size() & 0xFF);
    value += static_cast<char>(text.size() >> 8);
    return value + text;
}

class LongNameEndToEnd : public ::testing::Test {
protected:
    ScratchDir dir;

    // Makes a file with a long name; false when the file system keeps no
    // user attributes.
    bool MakeWithLongName(const std::string& name, const std::string& text)
    {
        dir.Make(name);
        std::string value = Value(text);
        // Flags of 0 create the attribute or replace one already there. Any failure returns false,
        // whatever its errno.
        return setxattr((dir.path() + "/" + name).c_str(), ATTR, value.data(), value.size(), 0) == 0;
    }
    // Returns the raw value, header included, so expectations must wrap their text in Value(). A
    // value larger than the buffer makes getxattr fail and also reads as "(none)".
    std::string LongNameOf(const std::string& name)
    {
        char buf[512];
        ssize_t n = getxattr((dir.path() + "/" + name).c_str(), ATTR, buf, sizeof buf);
        return n < 0 ? std::string("(none)") : std::string(buf, static_cast<size_t>(n));
    }
    RunResult Zarn(const std::vector<std::string>& args)
    {
        RunOptions opts;
        opts.cwd = dir.path();
        return RunZarnBinary(args, opts);
    }
};

// A macro because GTEST_SKIP returns from the function it stands in; inside a helper it would
// leave the test body running.
#define MAKE_OR_SKIP(name, text) \
    if (!MakeWithLongName(name, text)) GTEST_SKIP() << "no user extended attributes here"

TEST_F(LongNameEndToEnd, ConvertsTheValueAndLeavesTheRealName)
{
    MAKE_OR_SKIP("X.TXT", "README.TXT");
    RunResult r = Zarn({"-L", "*"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(AfterBanner(r.out), "\n" + dir.RealPath() +
                                      "/*\n .LONGNAME:  README.TXT          => readme.txt\n\r    1\n"
                                      "\n TOTAL 1 name(s) (1 .LONGNAME EAs) have been converted.\n");
    EXPECT_EQ(LongNameOf("X.TXT"), Value("readme.txt"));
    EXPECT_EQ(dir.List(), std::vector<std::string>{"X.TXT"});
}

TEST_F(LongNameEndToEnd, PlusConvertsBothAndCheckModeNeither)
{
    MAKE_OR_SKIP("X.TXT", "README.TXT");
    RunResult c = Zarn({"-c", "-L+", "*"});
    // One file counts twice here: once for its long name and once for its real name.
    EXPECT_NE(c.out.find("\n TOTAL 2 name(s) (1 .LONGNAME EAs) can be converted. (check/debug mode)\n"),
              std::string::npos)
        << c.out;
    EXPECT_EQ(LongNameOf("X.TXT"), Value("README.TXT"));
    EXPECT_EQ(dir.List(), std::vector<std::string>{"X.TXT"});

    RunResult r = Zarn({"-L+", "*"});
    EXPECT_EQ(AfterBanner(r.out), "\n" + dir.RealPath() +
                                      "/*\n .LONGNAME:  README.TXT          => readme.txt\n"
                                      " X.TXT               => x.txt\n\r    2\n"
                                      "\n TOTAL 2 name(s) (1 .LONGNAME EAs) have been converted.\n");
    EXPECT_EQ(dir.List(), std::vector<std::string>{"x.txt"});
    // The attribute belongs to the file, not to its name, so it is read under the new name after
    // the rename.
    EXPECT_EQ(LongNameOf("x.txt"), Value("readme.txt"));
}

TEST_F(LongNameEndToEnd, ReplacementPutsTheLongNameInPlace)
{
    MAKE_OR_SKIP("NOTES.TXT", "Notes: 1/2.txt");
    MAKE_OR_SKIP("Same.txt", "Same.txt");
    RunResult r = Zarn({"-L!", "*"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    // Both ':' and '/' come out as '!'. Same.txt is listed and counted although its name stays the
    // same.
    EXPECT_EQ(AfterBanner(r.out), "\n" + dir.RealPath() +
                                      "/*\n NOTES.TXT           => Notes! 1!2.txt\n"
                                      " Same.txt            => Same.txt\n\r    2\n"
                                      "\n TOTAL 2 name(s) have been converted.\n");
    EXPECT_EQ(dir.List(), (std::vector<std::string>{"Notes! 1!2.txt", "Same.txt"}));
}

TEST_F(LongNameEndToEnd, NoLongNameModeTouchesNothing)
{
    MAKE_OR_SKIP("X.TXT", "README.TXT");
    RunResult r = Zarn({"-L-", "*"});
    // The count of 0 shows that this mode leaves the real name in upper case too, not just the
    // attribute.
    EXPECT_EQ(AfterBanner(r.out), "\n" + dir.RealPath() + "/*\n\r    0\n No conversions!\n");
    EXPECT_EQ(LongNameOf("X.TXT"), Value("README.TXT"));
    EXPECT_EQ(dir.List(), std::vector<std::string>{"X.TXT"});
}

TEST_F(LongNameEndToEnd, ReplacedDirectoryIsWalkedUnderItsNewName)
{
    dir.Make("D/");
    dir.Make("D/INNER.TXT");
    std::string value = Value("Long Dir");
    if (setxattr((dir.path() + "/D").c_str(), ATTR, value.data(), value.size(), 0) != 0) {
        GTEST_SKIP() << "no user extended attributes here";
    }
    MAKE_OR_SKIP("D/INNER.TXT", "inner.txt");
    RunResult r = Zarn({"-a", "-r", "-L!", "*"});
    EXPECT_EQ(r.err, "");
    // The inner file can be reached only through "Long Dir" once its parent is renamed, so its
    // lower-case name proves that the walk followed the new path.
    EXPECT_EQ(dir.Tree(), (std::vector<std::string>{"Long Dir/", "Long Dir/inner.txt"}));
}

}  // namespace
