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

// With -r too: the link is the entry, and nothing below it is reached.
// Only a target that goes on past the link ("ETC/", "ETC/*") follows it.
TEST(SymlinkTarget, RecursiveRunRenamesTheLinkOnly)
{
    ScratchDir scratch;
    scratch.Make("elsewhere/outside/SECRET.TXT");
    scratch.Make("t/README.TXT");
    ASSERT_EQ(0, symlink("../elsewhere/outside", (scratch.path() + "/t/ETC").c_str()));
    RunOptions inT;
    inT.cwd = scratch.path() + "/t";

    RunResult r = RunZarnBinary({"-c", "-r", "-a", "ETC"}, inT);
    EXPECT_EQ(0, r.status);
    EXPECT_EQ("\n" + scratch.RealPath() + "/t/*\n ETC                 => etc\n\r    1\n"
              "\n TOTAL 1 name(s) can be converted. (check/debug mode)\n",
              AfterBanner(r.out));
    // What the shell makes of "zarn -r -a *" here.
    r = RunZarnBinary({"-r", "-a", "ETC", "README.TXT"}, inT);
    EXPECT_EQ(0, r.status) << r.err;
    EXPECT_EQ(std::vector<std::string>{"SECRET.TXT"}, scratch.List("elsewhere/outside"));
    EXPECT_EQ((std::vector<std::string>{"etc", "readme.txt"}), scratch.List("t"));

    for (const char* below : {"etc/", "etc/*"}) {
        r = RunZarnBinary({"-c", "-r", "-a", below}, inT);
        EXPECT_NE(std::string::npos, r.out.find(" SECRET.TXT          => secret.txt\n")) << below << r.out;
    }
    r = RunZarnBinary({"-r", "-a", "etc/"}, inT);
    EXPECT_EQ(std::vector<std::string>{"secret.txt"}, scratch.List("elsewhere/outside"));
}
