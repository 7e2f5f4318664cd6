// The files of the rename journal on Linux.  A journal being written is
// held with an exclusive flock, which the kernel drops when its process
// ends however it ends: so a journal that can be locked belongs to no
// running process, and its unfinished steps may be finished by another.
//
// A journal gets one record per rename.  Appending each with write(2) made
// the file longer each time, and on ext4 every growth of a file is a
// change of its inode that waits for the file system's own journal: that
// cost a run a tenth of its time.  So the file is grown ahead in steps of
// GROW_STEP bytes, with its blocks reserved (fallocate: a store can then
// never meet a full disk), and mapped shared: a record is a copy into the
// kernel's page cache, which keeps it when the process is killed, and no
// system call at all.  Where a file system cannot reserve or map, the file
// is grown as a hole and written with pwrite.  Closing cuts the file to
// what was written; a process killed meanwhile leaves zero bytes after its
// last record, which no record holds, and opening it to append cuts them.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <ctime>
#include <signal.h>
#include <unistd.h>

#include "platform/platform.h"

namespace {

constexpr int64_t GROW_STEP = int64_t{256} << 10;

// The files made by Create: where the next write goes, and how far the
// file has been grown.
struct Grown {
    int fd = -1;
    int64_t end;
    int64_t size;
    bool unmappable;       // written with pwrite
    char* window;          // the mapping of GROW_STEP bytes from windowStart
    int64_t windowStart;
};
Grown grown[4];

Grown* FindGrown(int fd)
{
    for (Grown& g : grown)
        if (g.fd == fd) return &g;
    return nullptr;
}

// Makes every missing directory of path (ending in '/') after its first
// base bytes, the new ones 0700.  The base itself must exist: a home that
// is not there (system accounts have /nonexistent) gets no folders made.
// On failure path is cut after the directory at fault.
int MakeDirs(char* path, size_t base)
{
    struct stat st;
    char keep = path[base];
    path[base] = '\0';
    int found = stat(path, &st) == 0 ? 0 : -errno;
    if (found == 0 && !S_ISDIR(st.st_mode)) found = PERR_NOT_DIR;
    if (found != 0) return found;
    path[base] = keep;
    for (char* p = path + base + 1; *p; p++) {
        if (*p != '/') continue;
        *p = '\0';
        int made = mkdir(path, 0700);
        int err = errno;
        *p = '/';
        if (made != 0 && err != EEXIST) {
            p[1] = '\0';
            return -err;
        }
    }
    return 0;
}

int LinuxJournalDir(char* buf, int size, bool make)
{
    const char* state = getenv("XDG_STATE_HOME");
    const char* home = getenv("HOME");
    int len;
    size_t base;
    // The XDG rules: a relative XDG_STATE_HOME is not to be used.
    if (state && state[0] == '/') {
        base = strlen(state);
        len = snprintf(buf, static_cast<size_t>(size), "%s/zarn/", state);
    } else if (home && home[0] == '/') {
        base = strlen(home);
        len = snprintf(buf, static_cast<size_t>(size), "%s/.local/state/zarn/", home);
    } else {
        if (size > 0) buf[0] = '\0';
        return PERR_NOT_FOUND;
    }
    if (len < 0 || len >= size) return PERR_NAME_TOO_LONG;
    return make ? MakeDirs(buf, base) : 0;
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
    // Read access too: a shared writable mapping needs it.
    int fd = open(path, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) return -errno;
    int result = Lock(fd, LOCK_EX);
    if (result < 0) return result;
    // Without a free slot the file is appended to as an opened one is.
    if (Grown* g = FindGrown(-1)) {
        *g = Grown{fd, 0, 0, false, nullptr, 0};
    } else if (fcntl(fd, F_SETFL, O_APPEND) != 0) {
        close(fd);
        return PERR_NO_MEMORY;
    }
    *handle = fd;
    return 0;
}

// Cuts what a killed writer left after its last whole record: zero bytes
// (the rest of a grown step) and the start of a record that never got its
// line feed.  Such a record's step had not begun: its record comes first.
int CutToLastLine(int fd)
{
    struct stat st;
    if (fstat(fd, &st) != 0) return -errno;
    int64_t end = st.st_size;
    bool zeros = true;
    char block[4096];
    while (end > 0) {
        int64_t start = end > static_cast<int64_t>(sizeof block) ? end - static_cast<int64_t>(sizeof block) : 0;
        ssize_t n = pread(fd, block, static_cast<size_t>(end - start), start);
        if (n != end - start) return n < 0 ? -errno : PERR_INVALID;
        while (n > 0 && zeros && block[n - 1] == '\0') n--;
        if (n > 0) zeros = false;
        while (n > 0 && block[n - 1] != '\n') n--;
        if (n > 0) {
            end = start + n;
            break;
        }
        end = start;
    }
    if (end != st.st_size && ftruncate(fd, end) != 0) return -errno;
    return 0;
}

// Opens path with flags and keeps it only when it is a regular file.  A
// FIFO would hold open(2) until a writer came, and a read of it until
// data did, so nothing is waited for: O_NONBLOCK, which changes nothing
// for a regular file; and a device or socket is no journal either.
int OpenRegular(const char* path, int flags, int* handle)
{
    int fd = open(path, flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return -errno;
    struct stat st;
    int err = fstat(fd, &st) != 0 ? -errno : 0;
    if (err == 0 && !S_ISREG(st.st_mode)) err = S_ISDIR(st.st_mode) ? PERR_IS_DIR : PERR_NOT_REGULAR;
    if (err != 0) {
        close(fd);
        return err;
    }
    *handle = fd;
    return 0;
}

int LinuxOpenAppend(const char* path, int* handle)
{
    int fd = -1;
    int result = OpenRegular(path, O_RDWR | O_APPEND | O_NOFOLLOW, &fd);
    if (result < 0) return result;
    result = Lock(fd, LOCK_EX | LOCK_NB);
    if (result < 0) return result;
    result = CutToLastLine(fd);
    if (result < 0) {
        close(fd);
        return result;
    }
    *handle = fd;
    return 0;
}

// A link is followed: a file the user names may be one.
int LinuxOpenRead(const char* path, int* handle) { return OpenRegular(path, O_RDONLY, handle); }

// A writer holds its journal with an exclusive lock; a shared one is
// refused while it runs, and let go at once otherwise.
int LinuxInUse(int handle)
{
    if (flock(handle, LOCK_SH | LOCK_NB) != 0) return errno == EWOULDBLOCK ? 1 : 0;
    flock(handle, LOCK_UN);
    return 0;
}

// Maps the step of the file that holds offset at, growing and reserving
// the file to cover it.  PERR_INVALID when the file system cannot do so
// (the caller writes with pwrite from then on).
int MapWindow(Grown* g, int64_t at)
{
    int64_t start = at / GROW_STEP * GROW_STEP;
    if (g->window && g->windowStart == start) return 0;
    if (g->window) munmap(g->window, GROW_STEP);
    g->window = nullptr;
    if (start + GROW_STEP > g->size) {
        if (fallocate(g->fd, 0, g->size, start + GROW_STEP - g->size) != 0)
            return errno == ENOSPC || errno == EDQUOT ? PERR_NO_SPACE : PERR_INVALID;
        g->size = start + GROW_STEP;
    }
    void* p = mmap(nullptr, GROW_STEP, PROT_READ | PROT_WRITE, MAP_SHARED, g->fd, start);
    if (p == MAP_FAILED) return PERR_INVALID;
#ifdef MADV_POPULATE_WRITE
    // The window's pages made writable in one call, not one fault each as
    // the records reach them; a kernel without it faults them as before.
    madvise(p, GROW_STEP, MADV_POPULATE_WRITE);
#endif
    g->window = static_cast<char*>(p);
    g->windowStart = start;
    return 0;
}

int AppendMapped(Grown* g, const char* data, size_t size)
{
    // On failure the record starts again where it began, whoever writes it.
    int64_t begin = g->end;
    while (size > 0) {
        int result = MapWindow(g, g->end);
        if (result < 0) {
            g->end = begin;
            return result;
        }
        int64_t offset = g->end - g->windowStart;
        size_t part = static_cast<size_t>(GROW_STEP - offset) < size ? static_cast<size_t>(GROW_STEP - offset) : size;
        memcpy(g->window + offset, data, part);
        g->end += static_cast<int64_t>(part);
        data += part;
        size -= part;
    }
    return 0;
}

int LinuxAppend(int handle, const void* data, size_t size)
{
    Grown* g = FindGrown(handle);
    // Nearly every record fits in the step already mapped: one copy.
    if (g && g->window && g->end + static_cast<int64_t>(size) <= g->windowStart + GROW_STEP) {
        memcpy(g->window + (g->end - g->windowStart), data, size);
        g->end += static_cast<int64_t>(size);
        return 0;
    }
    if (g && !g->unmappable) {
        int result = AppendMapped(g, static_cast<const char*>(data), size);
        if (result != PERR_INVALID) return result;
        g->unmappable = true;
    }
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
    // A record written in part is no record: the next one goes where it
    // began, and closing cuts the file there.
    if (static_cast<size_t>(n) != size) return PERR_NO_SPACE;
    if (g) g->end += n;
    return 0;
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
        if (g->window) munmap(g->window, GROW_STEP);
        if (ftruncate(handle, g->end) != 0) result = -errno;
        g->fd = -1;
        g->window = nullptr;
    }
    if (close(handle) != 0 && result == 0) result = -errno;
    return result;
}
int LinuxRemove(const char* path) { return unlink(path) == 0 ? 0 : -errno; }
long LinuxRunId() { return static_cast<long>(getpid()); }

int LinuxNow(char* buf, int size)
{
    // The fine clock: an entry made before this instant is stamped before
    // it however the kernel stamps files (some take a coarser clock, some
    // this one).
    struct timespec now;
    if (clock_gettime(CLOCK_REALTIME, &now) != 0) return -errno;
    struct tm utc;
    if (!gmtime_r(&now.tv_sec, &utc)) return PERR_INVALID;
    char seconds[32];
    if (strftime(seconds, sizeof seconds, "%Y-%m-%dT%H:%M:%S", &utc) == 0) return PERR_INVALID;
    int n = snprintf(buf, static_cast<size_t>(size), "%s.%09ldZ", seconds, now.tv_nsec);
    return n > 0 && n < size ? 0 : PERR_NAME_TOO_LONG;
}

int LinuxLocalTime(int64_t seconds, char* buf, int size)
{
    // The zone is read from TZ (or the system's) at the first call.
    tzset();
    time_t when = static_cast<time_t>(seconds);
    struct tm local;
    if (!localtime_r(&when, &local)) return PERR_INVALID;
    return strftime(buf, static_cast<size_t>(size), "%Y-%m-%d %H:%M:%S %z %Z", &local) == 0 ? PERR_NAME_TOO_LONG
                                                                                              : 0;
}

int LinuxRunAlive(long id)
{
    if (id <= 0) return 1;
    return kill(static_cast<pid_t>(id), 0) == 0 || errno != ESRCH ? 1 : 0;
}

}  // namespace

void LinuxWaitPast(int64_t ns)
{
    for (int i = 0; i < 100; i++) {
        struct timespec now;
        if (clock_gettime(CLOCK_REALTIME_COARSE, &now) != 0) return;
        if (int64_t{now.tv_sec} * 1000000000 + now.tv_nsec > ns) return;
        struct timespec pause = {0, 1000000};
        nanosleep(&pause, nullptr);
    }
}

const JournalFileOps linuxJournalFileOps = {
    LinuxJournalDir, LinuxCreate, LinuxOpenAppend, LinuxOpenRead, LinuxInUse, LinuxAppend, LinuxReadAt,
    LinuxSize,       LinuxClose,  LinuxRemove,     LinuxRunId,    LinuxNow,   LinuxRunAlive,
    LinuxWaitPast,   LinuxLocalTime};
