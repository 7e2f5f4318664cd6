/*
 * Exercises the Linux attribute calls through ReadEa and WriteEa against real files in a scratch
 * directory. The fixture stores and inspects values with the system calls directly, so a fault
 * shared by the read and write paths cannot hide itself. Tests cover values holding zero bytes,
 * absent attributes, replacement and creation, and links, which must neither be followed nor
 * written through.
 */
#include <gtest/gtest.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/platform.h"
#include "zarn_run.h"

namespace {

// The two dots are right: the prefix "user." is joined to the name ".LONGNAME", which the tests
// pass without the prefix.
const char* const ATTR = "user..LONGNAME";

// The attribute's value as the system holds it; "<none>" when absent.
std::string Stored(const std::string& path)
{
    char buf[512];
    ssize_t len = lgetxattr(path.c_str(), ATTR, buf, sizeof buf);
    return len < 0 ? "<none>" : std::string(buf, static_cast<size_t>(len));
}

class LinuxEa : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir.Make("file");
        // Doubles as a probe for attribute support, and leaves "file" holding "x" at the start of
        // each test.
        if (setxattr((root + "file").c_str(), ATTR, "x", 1, 0) != 0)
            GTEST_SKIP() << "the file system of " << dir.path() << " has no user attributes";
    }
    // Sets the attribute of path to value (which may hold zero bytes).
    void Set(const std::string& path, const std::string& value)
    {
        ASSERT_EQ(setxattr((root + path).c_str(), ATTR, value.data(), value.size(), 0), 0);
    }
    int Write(const std::string& path, const std::string& value)
    {
        std::string copy = value;
        // The record only borrows the bytes of copy, so it must not go to FreeEa; its zero origin
        // selects the "user." namespace.
        EaRecord record{0, static_cast<int32_t>(copy.size()), reinterpret_cast<unsigned char*>(copy.data()), 0};
        return WriteEa(&record, (root + path).c_str(), ".LONGNAME");
    }

    ScratchDir dir;
    // Initialized from dir, so it must stay declared after it.
    std::string root = dir.path() + "/";
};

}  // namespace

TEST_F(LinuxEa, ReadsTheValueOrNothing)
{
    // The explicit length keeps the bytes after the zero: 4 binary bytes and 10 of text make 14.
    const std::string value("\xFD\xFF\x0A\x00README.TXT", 14);
    Set("file", value);
    dir.Make("dir/");
    Set("dir", value);
    dir.Make("bare");
    for (const char* path : {"file", "dir"}) {
        EaRecord record;
        ASSERT_EQ(ReadEa(&record, (root + path).c_str(), ".LONGNAME"), 0) << path;
        EXPECT_EQ(record.flags, 0u);
        ASSERT_EQ(record.size, 14);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(record.value), 14), value);
        FreeEa(&record);
        EXPECT_EQ(record.value, nullptr);
    }
    // No such attribute: size 0, and still success.
    EaRecord record;
    EXPECT_EQ(ReadEa(&record, (root + "bare").c_str(), ".LONGNAME"), 0);
    EXPECT_EQ(record.size, 0);
    EXPECT_EQ(record.value, nullptr);
    EXPECT_LT(ReadEa(&record, (root + "missing").c_str(), ".LONGNAME"), 0);
}

TEST_F(LinuxEa, WriteReplacesOrCreates)
{
    Set("file", "old value");
    dir.Make("bare");
    EXPECT_EQ(Write("file", "new"), 0);
    EXPECT_EQ(Write("bare", "created"), 0);
    EXPECT_EQ(Stored(root + "file"), "new");
    EXPECT_EQ(Stored(root + "bare"), "created");
    // Read, changed in place and written back, as the long-name step does.
    EaRecord record;
    ASSERT_EQ(ReadEa(&record, (root + "file").c_str(), ".LONGNAME"), 0);
    record.value[0] = 'N';
    EXPECT_EQ(WriteEa(&record, (root + "file").c_str(), ".LONGNAME"), 0);
    FreeEa(&record);
    EXPECT_EQ(Stored(root + "file"), "New");
}

TEST_F(LinuxEa, LinksAreNeverFollowed)
{
    Set("file", "target");
    dir.Make("real/inner");
    Set("real/inner", "inner");
    ASSERT_EQ(symlink("file", (root + "link").c_str()), 0);
    ASSERT_EQ(symlink("real", (root + "dirlink").c_str()), 0);

    // The link itself carries no attribute; the target's is not read.
    EaRecord record;
    EXPECT_EQ(ReadEa(&record, (root + "link").c_str(), ".LONGNAME"), 0);
    EXPECT_EQ(record.size, 0);
    // Linux refuses user attributes on a symbolic link itself, so the write fails instead of
    // reaching "file".
    EXPECT_LT(Write("link", "through"), 0);
    // A linked directory on the way fails both ways.
    EXPECT_LT(ReadEa(&record, (root + "dirlink/inner").c_str(), ".LONGNAME"), 0);
    EXPECT_EQ(record.value, nullptr);
    EXPECT_LT(Write("dirlink/inner", "through"), 0);

    EXPECT_EQ(Stored(root + "file"), "target");
    EXPECT_EQ(Stored(root + "real/inner"), "inner");
}
