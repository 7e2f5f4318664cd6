// A directory that can be listed but not searched (mode r--) gives its
// names but no way to reach the entries behind them: whatever the options,
// its listing fails as one refused access, never as entries that seem to
// convert in a check run and then fail one by one.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "zarn_run.h"

namespace {

class UnsearchableDir : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (geteuid() != 0) GTEST_SKIP() << "needs root to run zarn as another user";
        scratch.Make("NOSEARCH/A.TXT");
        scratch.Make("NOSEARCH/B.TXT");
        scratch.Make("TOP/NOSEARCH/C.TXT");
        scratch.Make("TOP/D.TXT");
        for (const char* dir : {"NOSEARCH", "TOP/NOSEARCH"})
            ASSERT_EQ(0, chmod((scratch.path() + "/" + dir).c_str(), 0444));
        opts.cwd = scratch.path();
        opts.unprivileged = true;
    }
    ScratchDir scratch;
    RunOptions opts;
};

TEST_F(UnsearchableDir, ListingFailsWhateverTheOptions)
{
    const std::string refused = scratch.RealPath() + "/NOSEARCH/: Permission denied\n";
    const std::vector<std::vector<std::string>> runs = {
        {"NOSEARCH/*"}, {"-c", "NOSEARCH/*"}, {"-a", "-c", "NOSEARCH/*"},
        {"+A", "-c", "NOSEARCH/*"}, {"-R", "NOSEARCH/*"}, {"-r", "-c", "NOSEARCH/*"}, {"-r", "NOSEARCH"},
    };
    for (const std::vector<std::string>& args : runs) {
        RunResult r = RunZarnBinary(args, opts);
        std::string what = args[0] + " " + args.back();
        EXPECT_EQ(0, r.status) << what;
        EXPECT_EQ(refused, r.err) << what;
        EXPECT_EQ(std::string::npos, r.out.find("=>")) << what << "\n" << r.out;
        EXPECT_EQ(std::string::npos, r.out.find("NOSEARCH/*")) << what << "\n" << r.out;
    }
    EXPECT_EQ((std::vector<std::string>{"A.TXT", "B.TXT"}), scratch.List("NOSEARCH"));
}

TEST_F(UnsearchableDir, OneBelowARecursiveTargetFailsTheTarget)
{
    for (const char* check : {"-c", "-l"}) {
        RunResult r = RunZarnBinary({check, "-r", "TOP"}, opts);
        EXPECT_EQ(scratch.RealPath() + "/TOP/: Permission denied\n", r.err) << check;
        EXPECT_EQ(std::string::npos, r.out.find("=>")) << check << "\n" << r.out;
    }
    EXPECT_EQ((std::vector<std::string>{"D.TXT", "NOSEARCH"}), scratch.List("TOP"));
}

}  // namespace
