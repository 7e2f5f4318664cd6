#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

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
