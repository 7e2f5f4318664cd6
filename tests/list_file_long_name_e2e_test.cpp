// A list file's line is one name however long: lists made by find on deep
// trees hold lines longer than any fixed piece of a line.
#include <gtest/gtest.h>

#include <string>

#include "zarn_run.h"

namespace {

class LongListLine : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Five levels of 200 bytes and one of 23: a path of 1023 bytes.
        for (int level = 0; level < 5; level++) deep += std::string(199, static_cast<char>('a' + level)) + "/";
        deep += std::string(23, 'f');
        ASSERT_EQ(1023u, deep.size());
        scratch.Make(deep + "/etc");
        opts.cwd = scratch.path();
    }
    ScratchDir scratch;
    std::string deep;
    RunOptions opts;
};

TEST_F(LongListLine, LineLongerThanAPieceIsOneTarget)
{
    scratch.Make("list", deep + "/ETC\n");
    RunResult r = RunZarnBinary({"-c", "-a", "-u", "@list"}, opts);
    EXPECT_EQ(0, r.status) << r.err;
    EXPECT_EQ("\n" + scratch.RealPath() + "/" + deep + "/*\n etc                 => ETC\n\r    1\n"
              "\n TOTAL 1 name(s) can be converted. (check/debug mode)\n",
              AfterBanner(r.out));
    EXPECT_EQ("", r.err);
}

TEST_F(LongListLine, NameLongerThanAPathEndsRunBeforeAnyTarget)
{
    const std::string tooLong = deep + "/" + std::string(3100, 'x');
    scratch.Make("list", "\n" + tooLong + "\n");
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"-a", deep, "@list"}, {"-a", deep, "-x", "@list"}}) {
        RunResult r = RunZarnBinary(args, opts);
        EXPECT_EQ(6, r.status);
        EXPECT_EQ("", r.out);
        EXPECT_EQ("\n**ERROR 6 - NAME: list, line 2: name longer than 4095 bytes\n", r.err);
    }
    EXPECT_EQ(std::vector<std::string>{"etc"}, scratch.List(deep));
}

}  // namespace
