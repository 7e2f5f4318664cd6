// A directory renamed during a run keeps its contents selected as they were
// named when the run began: an exclusion written for SUB/B.TXT still
// protects that file after SUB has become sub.
#include <gtest/gtest.h>
#include <sys/xattr.h>

#include <string>
#include <vector>

#include "zarn_run.h"

namespace {

using Names = std::vector<std::string>;

TEST(RenamedDirSelection, ExclusionStillProtectsAfterItsDirectoryIsRenamed)
{
    ScratchDir scratch;
    scratch.Make("SUB/B.TXT");
    scratch.Make("SUB/C.TXT");
    scratch.Make("SUB/DEEP/E.TXT");
    RunOptions opts;
    opts.cwd = scratch.path();
    RunResult r = RunZarnBinary({"-p", "-a", "-r", "*", "-x", "SUB/B.TXT", "SUB/DEEP/E.TXT"}, opts);
    EXPECT_EQ(0, r.status) << r.err;
    EXPECT_EQ((Names{"B.TXT", "c.txt", "deep"}), scratch.List("sub"));
    EXPECT_EQ(Names{"E.TXT"}, scratch.List("sub/deep"));
    // The report still shows the contents under the directory's new name.
    EXPECT_NE(std::string::npos, r.out.find("\n" + scratch.RealPath() + "/sub/*\n C.TXT ")) << r.out;
}

TEST(RenamedDirSelection, ExclusionStillProtectsAfterALongNameReplacedItsDirectory)
{
    ScratchDir scratch;
    scratch.Make("d1/f1");
    auto longName = [&](const std::string& name, const std::string& text) {
        std::string value = "\xFD\xFF";
        value += static_cast<char>(text.size());
        value += '\0';
        value += text;
        return setxattr((scratch.path() + "/" + name).c_str(), "user..LONGNAME", value.data(),
                        value.size(), 0) == 0;
    };
    if (!longName("d1", "NewDir") || !longName("d1/f1", "NewFile"))
        GTEST_SKIP() << "no user extended attributes on the file system of " << scratch.path();
    RunOptions opts;
    opts.cwd = scratch.path();
    RunResult r = RunZarnBinary({"-L!", "-a", "-r", "*", "-x", "d1/f1"}, opts);
    EXPECT_EQ(0, r.status) << r.err;
    EXPECT_EQ(Names{"NewDir"}, scratch.List());
    EXPECT_EQ(Names{"f1"}, scratch.List("NewDir"));
}

}  // namespace
