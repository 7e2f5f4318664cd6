/*
 * Runs the directory listing calls against real entries made in a scratch directory. DirNext
 * returns 0 for each entry it fills in and 1 at the end; ListAll drives that loop and gathers the
 * entries in a map, so the tests using it compare by name and don't depend on listing order. The
 * remaining tests drive the search by hand, to change the directory between two calls or to look
 * at the result of opening it.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <string>

#include "platform/platform.h"
#include "zarn_run.h"

namespace {

struct Listed {
    int64_t size;
    int64_t modTime;
    unsigned attr;
};

// Lists dir completely; the result of the last DirNext goes to *last.
std::map<std::string, Listed> ListAll(const std::string& dir, int* last)
{
    std::map<std::string, Listed> all;
    DirSearch search;
    *last = DirOpen(dir.c_str(), &search);
    // A failed open gives an empty map with the error in *last, and the search is not closed.
    if (*last != 0) return all;
    DirEntry entry;
    while ((*last = DirNext(&search, &entry)) == 0) {
        // Checked before the store, which would overwrite the first entry and hide the repeat.
        EXPECT_EQ(all.count(entry.name), 0u) << "listed twice: " << entry.name;
        all[entry.name] = {entry.size, entry.modTime, entry.attr};
    }
    DirClose(&search);
    return all;
}

}  // namespace

TEST(LinuxDirList, AttributesFollowTheKindOfEntry)
{
    ScratchDir dir;
    const std::string root = dir.path() + "/";
    dir.Make("plain", "12345");
    dir.Make("sub/");
    dir.Make(".hidden", "x");
    dir.Make("ro", "abc");
    ASSERT_EQ(chmod((root + "ro").c_str(), 0444), 0);
    ASSERT_EQ(symlink("sub", (root + "link").c_str()), 0);
    ASSERT_EQ(symlink("missing", (root + "dangling").c_str()), 0);
    ASSERT_EQ(mkfifo((root + "pipe").c_str(), 0644), 0);
    dir.Make("rodir/");
    ASSERT_EQ(chmod((root + "rodir").c_str(), 0555), 0);
    // UTIME_OMIT leaves the access time alone; only the modification time gets the fixed value
    // expected below.
    struct timespec times[2] = {{0, UTIME_OMIT}, {1234567890, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, (root + "plain").c_str(), times, 0), 0);

    static const struct {
        const char* name;
        unsigned attr;
    } expected[] = {
        {"plain", 0},
        {"sub", FILE_DIRECTORY},
        // A hidden name is listed, marked hidden.
        {".hidden", FILE_HIDDEN},
        {"ro", FILE_READONLY},
        {"rodir", FILE_DIRECTORY | FILE_READONLY},
        // A link is never a directory, whatever it points to; it is a link.
        {"link", FILE_LINK},
        {"dangling", FILE_LINK},
        {"pipe", FILE_SYSTEM},
    };
    // Complete listings, then listings of the kind only.
    for (bool kindOnly : {false, true}) {
        SCOPED_TRACE(kindOnly ? "kind only" : "complete");
        // The setting holds for later listings too. The asserts all stand above this loop, so none
        // can leave the test with it switched on.
        SetDirListKindOnly(kindOnly);
        int last;
        std::map<std::string, Listed> all = ListAll(dir.path(), &last);
        EXPECT_EQ(last, 1);
        // Equal sizes also rule out extra entries such as "." and "..".
        EXPECT_EQ(all.size(), std::size(expected));
        for (const auto& row : expected) {
            SCOPED_TRACE(row.name);
            // Counted first, because all[row.name] adds a zeroed entry for a missing name, and
            // "plain", which expects 0, would then pass.
            EXPECT_EQ(all.count(row.name), 1u);
            // Kind only drops just the read-only bit: "rodir" goes from FILE_DIRECTORY |
            // FILE_READONLY to FILE_DIRECTORY, while ".hidden" stays FILE_HIDDEN.
            EXPECT_EQ(all[row.name].attr, kindOnly ? row.attr & ~FILE_READONLY : row.attr);
        }
        EXPECT_EQ(all["plain"].size, kindOnly ? 0 : 5);
        EXPECT_EQ(all["ro"].size, kindOnly ? 0 : 3);
        EXPECT_EQ(all["plain"].modTime, kindOnly ? 0 : 1234567890);
    }
    ResetPlatform();
}

TEST(LinuxDirList, ManyEntriesAreEachListedOnce)
{
    // Long names, so that the listing takes several batches of the system.
    ScratchDir dir;
    // With up to three digits added a name has at most 203 bytes, below the usual limit of 255,
    // and 600 of them exceed 120,000 bytes.
    const std::string pad(200, 'n');
    for (int i = 0; i < 600; i++) dir.Make(pad + std::to_string(i));
    int last;
    std::map<std::string, Listed> all = ListAll(dir.path(), &last);
    EXPECT_EQ(last, 1);
    EXPECT_EQ(all.size(), 600u);
    EXPECT_EQ(all.count(pad + "599"), 1u);
}

TEST(LinuxDirList, EntryRemovedWhileListingIsLeftOut)
{
    ScratchDir dir;
    for (const char* name : {"a", "b", "c"}) dir.Make(name);
    DirSearch search;
    ASSERT_EQ(DirOpen(dir.path().c_str(), &search), 0);
    DirEntry first;
    ASSERT_EQ(DirNext(&search, &first), 0);
    // The names are read in one batch; the other two vanish before their turn.
    for (const char* name : {"a", "b", "c"}) {
        // Directory order is not fixed, so whichever name came first is the one kept.
        if (std::string(name) == first.name) continue;
        ASSERT_EQ(unlink((dir.path() + "/" + name).c_str()), 0);
    }
    DirEntry entry;
    // One call must pass over both vanished names and report the end, not an error.
    EXPECT_EQ(DirNext(&search, &entry), 1);
    EXPECT_EQ(DirClose(&search), 0);
}

TEST(LinuxDirList, OpenFailuresGiveTheirKind)
{
    ScratchDir dir;
    dir.Make("file");
    dir.Make("real/");
    ASSERT_EQ(symlink("real", (dir.path() + "/link").c_str()), 0);
    DirSearch search;
    EXPECT_EQ(DirOpen((dir.path() + "/missing").c_str(), &search), PERR_NOT_FOUND);
    EXPECT_EQ(DirOpen((dir.path() + "/file").c_str(), &search), PERR_NOT_DIR);
    // A link to a directory is not listed through, with or without a '/'.
    EXPECT_EQ(DirOpen((dir.path() + "/link").c_str(), &search), PERR_NOT_DIR);
    // The trailing '/' makes the kernel follow the link even under O_NOFOLLOW, so this form needs
    // its own check.
    EXPECT_EQ(DirOpen((dir.path() + "/link/").c_str(), &search), PERR_NOT_DIR);
    ASSERT_EQ(DirOpen((dir.path() + "/real/").c_str(), &search), 0);
    DirEntry entry;
    // An empty directory opens normally and reports its end at the first call.
    EXPECT_EQ(DirNext(&search, &entry), 1);
    EXPECT_EQ(DirClose(&search), 0);
}

TEST(LinuxDirList, DeviceTellsFileSystemsApart)
{
    ScratchDir dir;
    dir.Make("sub/");
    auto deviceOf = [](const std::string& path, uint64_t* device) {
        DirSearch search;
        int rc = DirOpen(path.c_str(), &search);
        // Keeps the error of a failed open instead of asking for the device.
        if (rc == 0) rc = DirDevice(&search, device);
        DirClose(&search);
        return rc;
    };
    uint64_t top, sub, proc;
    ASSERT_EQ(deviceOf(dir.path(), &top), 0);
    ASSERT_EQ(deviceOf(dir.path() + "/sub", &sub), 0);
    ASSERT_EQ(deviceOf("/proc", &proc), 0);
    struct stat st;
    ASSERT_EQ(stat(dir.path().c_str(), &st), 0);
    EXPECT_EQ(top, st.st_dev);
    EXPECT_EQ(top, sub);
    // /proc is a mount of its own, so its device number must differ.
    EXPECT_NE(top, proc);
}
