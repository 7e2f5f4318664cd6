// The files of the rename journal on Linux.  A journal being written is
// held with an exclusive flock, which the kernel drops when its process
// ends however it ends: so a journal that can be locked belongs to no
// running process, and its unfinished steps may be finished by another.
//
// A journal gets one write per rename.  Appending each time would make the
// file longer each time, and on ext4 every growth of a file is a change of
// its inode that waits for the file system's own journal: that cost a run
// a tenth of its time.  So the file is grown ahead in steps of GROW_STEP
// bytes (a hole, nothing is allocated) and written inside; closing cuts it
// to what was written.  A process killed meanwhile leaves zero bytes after
// its last record, which no record holds; opening the file again cuts them.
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

constexpr int64_t GROW_STEP = int64_t{1} << 20;

// The files made by Create: where the next write goes, and how far the
// file has been grown.
struct Grown {
    int fd = -1;
    int64_t end;
    int64_t size;
};
Grown grown[4];

Grown* FindGrown(int fd)
{
    for (Grown& g : grown)
        if (g.fd == fd) return &g;
    return nullptr;
}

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
    int fd = open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) return -errno;
    int result = Lock(fd, LOCK_EX);
    if (result < 0) return result;
    // Without a free slot the file is appended to as an opened one is.
    if (Grown* g = FindGrown(-1)) {
        *g = Grown{fd, 0, 0};
    } else if (fcntl(fd, F_SETFL, O_APPEND) != 0) {
        close(fd);
        return PERR_NO_MEMORY;
    }
    *handle = fd;
    return 0;
}

// Cuts the zero bytes that a killed writer left after its last record.
void CutZeroTail(int fd)
{
    struct stat st;
    if (fstat(fd, &st) != 0) return;
    int64_t end = st.st_size;
    char block[4096];
    while (end > 0) {
        int64_t start = end > static_cast<int64_t>(sizeof block) ? end - static_cast<int64_t>(sizeof block) : 0;
        ssize_t n = pread(fd, block, static_cast<size_t>(end - start), start);
        if (n != end - start) return;
        while (n > 0 && block[n - 1] == '\0') n--;
        if (n > 0) {
            end = start + n;
            break;
        }
        end = start;
    }
    if (end != st.st_size && ftruncate(fd, end) != 0) return;
}

int LinuxOpen(const char* path, int* handle)
{
    int fd = open(path, O_RDWR | O_APPEND | O_CLOEXEC | O_NOFOLLOW);
    // A journal that cannot be written can still be read (and undone).
    if (fd < 0 && (errno == EACCES || errno == EROFS)) fd = open(path, O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return -errno;
    int result = Lock(fd, LOCK_EX | LOCK_NB);
    if (result < 0) return result;
    CutZeroTail(fd);
    *handle = fd;
    return 0;
}

int LinuxAppend(int handle, const void* data, size_t size)
{
    Grown* g = FindGrown(handle);
    if (g && g->end + static_cast<int64_t>(size) > g->size) {
        int64_t want = (g->end + static_cast<int64_t>(size) + GROW_STEP - 1) / GROW_STEP * GROW_STEP;
        if (ftruncate(handle, want) != 0) return -errno;
        g->size = want;
    }
    ssize_t n;
    do {
        n = g ? pwrite(handle, data, size, g->end) : write(handle, data, size);
    } while (n < 0 && errno == EINTR);
    if (n < 0) return -errno;
    if (g) g->end += n;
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
    if (Grown* g = FindGrown(handle)) {
        *size = g->end;
        return 0;
    }
    struct stat st;
    if (fstat(handle, &st) != 0) return -errno;
    *size = st.st_size;
    return 0;
}

int LinuxClose(int handle)
{
    int result = 0;
    if (Grown* g = FindGrown(handle)) {
        if (ftruncate(handle, g->end) != 0) result = -errno;
        g->fd = -1;
    }
    if (close(handle) != 0 && result == 0) result = -errno;
    return result;
}
int LinuxRemove(const char* path) { return unlink(path) == 0 ? 0 : -errno; }

}  // namespace

const JournalFileOps linuxJournalFileOps = {LinuxJournalDir, LinuxCreate, LinuxOpen, LinuxAppend,
                                            LinuxReadAt, LinuxSize, LinuxClose, LinuxRemove};
