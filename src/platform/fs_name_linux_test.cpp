/*
 * Checks QueryFsName against findmnt, so that the expected type comes from outside the tested
 * code. Where findmnt gives no answer the first test skips itself; the second needs none, as it
 * compares two answers of QueryFsName.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "platform/platform.h"
#include "zarn_run.h"

namespace {

// The mount type of path as findmnt reports it, "" when it cannot.
std::string FindmntType(const std::string& path)
{
    std::string command = "findmnt -n -o FSTYPE -T '" + path + "' 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return "";
    char line[256] = "";
    // The shell starts even when findmnt is not installed, so popen succeeds and the lack shows
    // only here, as no output.
    if (!fgets(line, sizeof line, pipe)) line[0] = '\0';
    pclose(pipe);
    std::string type = line;
    while (!type.empty() && (type.back() == '\n' || type.back() == ' ')) type.pop_back();
    return type;
}

}  // namespace

TEST(LinuxFsName, IsTheTypeOfTheMountHoldingThePath)
{
    ScratchDir dir;
    dir.Make("file");
    std::string expected = FindmntType(dir.path());
    if (expected.empty()) GTEST_SKIP() << "findmnt cannot tell the mount of " << dir.path();
    // QueryFsName renames these two types, while findmnt reports them as the kernel spells them.
    if (expected == "msdos") expected = "FAT";
    if (expected == "iso9660") expected = "CDFS";
    char name[64];
    ASSERT_EQ(QueryFsName(dir.path().c_str(), name, sizeof name), 0);
    EXPECT_EQ(name, expected);
    ASSERT_EQ(QueryFsName((dir.path() + "/file").c_str(), name, sizeof name), 0);
    EXPECT_EQ(name, expected);
    // Another mount of another type: /proc.
    ASSERT_EQ(QueryFsName("/proc/self", name, sizeof name), 0);
    EXPECT_STREQ(name, "proc");
}

TEST(LinuxFsName, LongNameIsCutAndMissingPathFails)
{
    ScratchDir dir;
    char full[64];
    ASSERT_EQ(QueryFsName(dir.path().c_str(), full, sizeof full), 0);
    // Room for two characters and the terminator: "ext4" would come back as "ex", still with
    // result 0.
    char cut[3];
    ASSERT_EQ(QueryFsName(dir.path().c_str(), cut, sizeof cut), 0);
    EXPECT_EQ(std::string(cut), std::string(full).substr(0, 2));
    EXPECT_EQ(QueryFsName((dir.path() + "/missing").c_str(), full, sizeof full), PERR_NOT_FOUND);
}
