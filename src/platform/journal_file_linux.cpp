// The files of the rename journal on Linux.  A journal being written is
// held with an exclusive flock, which the kernel drops when its process
// ends however it ends: so a journal that can be locked belongs to no
// running process, and its unfinished steps may be finished by another.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/platform.h"

namespace {

// Makes every missing directory of path (ending in '/'), the new ones 0700.
int MakeDirs(char* path)
{
    for (char* p = path + 1; *p; p++) {
        if (*p != '/') continue;
        *p = '\0';
        int made = mkdir(path, 0700);
        int err = errno;
        *p = '/';
        if (made != 0 && err != EEXIST) return -err;
    }
    return 0;
}

int LinuxJournalDir(char* buf, int size)
{
    const char* state = getenv("XDG_STATE_HOME");
    const char* home = getenv("HOME");
    int len;
    if (state && state[0] == '/') {
        len = snprintf(buf, static_cast<size_t>(size), "%s/zarn/", state);
    } else if (home && home[0] == '/') {
        len = snprintf(buf, static_cast<size_t>(size), "%s/.local/state/zarn/", home);
    } else {
        return PERR_NOT_FOUND;
    }
    if (len < 0 || len >= size) return PERR_NAME_TOO_LONG;
    return MakeDirs(buf);
}

int Lock(int fd, int how)
{
    if (flock(fd, how) == 0) return 0;
    int err = errno == EWOULDBLOCK ? PERR_BUSY : -errno;
    close(fd);
    return err;
}

int LinuxCreate(const char* path, int* handle)
{
    int fd = open(path, O_WRONLY | O_APPEND | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) return -errno;
    int result = Lock(fd, LOCK_EX);
    if (result < 0) return result;
    *handle = fd;
    return 0;
}

int LinuxOpen(const char* path, int* handle)
{
    int fd = open(path, O_RDWR | O_APPEND | O_CLOEXEC | O_NOFOLLOW);
    // A journal that cannot be written can still be read (and undone).
    if (fd < 0 && (errno == EACCES || errno == EROFS)) fd = open(path, O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return -errno;
    int result = Lock(fd, LOCK_EX | LOCK_NB);
    if (result < 0) return result;
    *handle = fd;
    return 0;
}

int LinuxAppend(int handle, const void* data, size_t size)
{
    ssize_t n;
    do {
        n = write(handle, data, size);
    } while (n < 0 && errno == EINTR);
    if (n < 0) return -errno;
    return static_cast<size_t>(n) == size ? 0 : PERR_NO_SPACE;
}

long LinuxReadAt(int handle, int64_t offset, void* buf, size_t size)
{
    ssize_t n;
    do {
        n = pread(handle, buf, size, offset);
    } while (n < 0 && errno == EINTR);
    return n < 0 ? -errno : static_cast<long>(n);
}

int LinuxSize(int handle, int64_t* size)
{
    struct stat st;
    if (fstat(handle, &st) != 0) return -errno;
    *size = st.st_size;
    return 0;
}

int LinuxClose(int handle) { return close(handle) == 0 ? 0 : -errno; }
int LinuxRemove(const char* path) { return unlink(path) == 0 ? 0 : -errno; }

}  // namespace

const JournalFileOps linuxJournalFileOps = {LinuxJournalDir, LinuxCreate, LinuxOpen, LinuxAppend,
                                            LinuxReadAt, LinuxSize, LinuxClose, LinuxRemove};
