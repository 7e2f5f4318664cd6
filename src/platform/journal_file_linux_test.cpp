#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <iterator>
#include <string>

#include "platform/platform.h"
#include "zarn_run.h"

// Only a regular file is a journal: anything else is refused at once,
// for reading and for appending, a FIFO without waiting for a writer.
TEST(LinuxJournalFile, OnlyRegularFilesOpen)
{
    ScratchDir dir;
    const std::string root = dir.path() + "/";
    dir.Make("plain", "zarn-journal\n");
    dir.Make("sub/");
    ASSERT_EQ(mkfifo((root + "fifo").c_str(), 0600), 0);
    ASSERT_EQ(symlink("plain", (root + "link").c_str()), 0);

    static const struct {
        const char* path;      // below the scratch directory unless absolute
        int read;              // what OpenRead gives
        int append;            // what OpenAppend gives
    } cases[] = {
        {"plain", 0, 0},
        {"fifo", PERR_NOT_REGULAR, PERR_NOT_REGULAR},
        {"/dev/null", PERR_NOT_REGULAR, PERR_NOT_REGULAR},
        {"sub", PERR_IS_DIR, PERR_IS_DIR},
        // A file the user names may be a link; a journal to append to not.
        {"link", 0, -40},   // ELOOP
        {"missing", PERR_NOT_FOUND, PERR_NOT_FOUND},
    };
    for (const auto& c : cases) {
        const std::string path = c.path[0] == '/' ? c.path : root + c.path;
        int handle = -1;
        EXPECT_EQ(JournalFileOpenRead(path.c_str(), &handle), c.read) << c.path;
        if (c.read == 0) JournalFileClose(handle);
        handle = -1;
        EXPECT_EQ(JournalFileOpenAppend(path.c_str(), &handle), c.append) << c.path;
        if (c.append == 0) JournalFileClose(handle);
    }
    EXPECT_EQ(FileContent(root + "plain"), "zarn-journal\n");
}

// Records of every size, some larger than the file's growth steps, land
// in order and whole across every growth of the file and every move of
// its mapping; closing leaves exactly what was appended.
TEST(LinuxJournalFile, AppendsLandInOrderAcrossEveryGrowth)
{
    ScratchDir dir;
    const std::string path = dir.path() + "/journal";
    int handle = -1;
    ASSERT_EQ(JournalFileCreate(path.c_str(), &handle), 0);
    // A byte that tells its place in the file: a record put where another
    // belongs, or cut, shows.
    auto byteAt = [](int64_t at) { return static_cast<char>(at * 131 + at / 4093); };
    // Mostly records of a rename's size, ending at every offset of a page,
    // now and then one of more than a page, rarely one larger than a
    // growth step.
    const size_t small[] = {92, 1, 57, 130, 211, 93, 90, 100};
    const size_t large[] = {300000, (size_t{1} << 20) + 3};
    const int64_t total = (int64_t{8} << 20) + 5;
    std::string record;
    int64_t written = 0;
    for (size_t i = 0; written < total; i++) {
        const size_t want = i % 3001 == 3000 ? large[i / 3001 % 2] : i % 97 == 96 ? 4097 : small[i % std::size(small)];
        const size_t size = std::min<int64_t>(want, total - written);
        record.resize(size);
        for (size_t k = 0; k < size; k++) record[k] = byteAt(written + static_cast<int64_t>(k));
        ASSERT_EQ(JournalFileAppend(handle, record.data(), size), 0) << written;
        written += static_cast<int64_t>(size);
    }
    int64_t size = -1;
    EXPECT_EQ(JournalFileSize(handle, &size), 0);
    EXPECT_EQ(size, total);
    ASSERT_EQ(JournalFileClose(handle), 0);

    const std::string content = FileContent(path);
    ASSERT_EQ(static_cast<int64_t>(content.size()), total);
    for (int64_t at = 0; at < total; at++)
        if (content[static_cast<size_t>(at)] != byteAt(at)) FAIL() << "wrong byte at " << at;
}
