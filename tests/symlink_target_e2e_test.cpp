// A target that is a symbolic link to a directory names the link, never the
// directory it points to, which may lie anywhere outside the user's tree.
#include <gtest/gtest.h>
#include <unistd.h>

#include "zarn_run.h"

TEST(SymlinkTarget, LinkIsRenamedAndItsTargetLeftAlone)
{
    ScratchDir scratch;
    scratch.Make("elsewhere/REALDIR/");
    scratch.Make("here/");
    ASSERT_EQ(0, symlink("../elsewhere/REALDIR", (scratch.path() + "/here/LINKDIR").c_str()));

    RunOptions inHere;
    inHere.cwd = scratch.path() + "/here";
    for (const char* target : {"LINKDIR", "LINKDIR/"}) {
        RunResult r = RunZarnBinary({"-a", "-c", target}, inHere);
        EXPECT_EQ(0, r.status) << target;
        EXPECT_EQ(std::string::npos, r.out.find("REALDIR")) << target << "\n" << r.out;
    }
    RunResult r = RunZarnBinary({"-a", "LINKDIR"}, inHere);
    EXPECT_EQ(0, r.status);
    EXPECT_NE(std::string::npos, r.out.find(" LINKDIR             => linkdir\n")) << r.out;
    EXPECT_EQ(std::vector<std::string>{"REALDIR"}, scratch.List("elsewhere"));
    EXPECT_EQ(std::vector<std::string>{"linkdir"}, scratch.List("here"));
}
