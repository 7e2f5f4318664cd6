// Directory handles for acting on an entry without following links.
//
// The tree is read before it is walked, so a directory of the tree may be
// swapped for a symbolic link in between.  A rename by full path would then
// act wherever the link points, outside the tree.  So each directory is
// opened from the root one component at a time with O_NOFOLLOW, and entries
// are renamed relative to that handle.
//
// The walk presents the entries of one directory one after another and
// then descends into its subdirectories, so the handles of the path from
// the root down to the current directory are kept: a move in the same
// directory reuses its handle, a move one level deeper opens one component,
// and a move back in the parent closes the levels below it.  A directory
// that is about to be renamed is therefore never a kept level, so no kept
// level can stand under a stale name.
#include "platform/entry_dir_linux.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include "platform/platform.h"

namespace {

// Levels whose handles stay open.  Below them only the handle of the
// directory in use is kept; its ancestors there are opened on the way.
constexpr int KEPT_LEVELS = 48;
constexpr int DIR_FLAGS = O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// The handles are each thread's own: every rename worker walks its own
// directories, and its renames never stand under another's kept level
// (a directory is renamed before any worker walks its contents).
thread_local int rootFd = -1;
// Kept level i is the component keptText[keptStart[i], + keptLen[i]) of
// the cached directory, opened as keptFd[i].
thread_local char keptText[PATH_BUF];
thread_local int keptStart[KEPT_LEVELS];
thread_local int keptLen[KEPT_LEVELS];
thread_local int keptFd[KEPT_LEVELS];
thread_local int keptCount = 0;
// The directory part of the last path, as that path spelled it.
thread_local char lastDir[PATH_BUF];
thread_local int lastDirLen = -1;  // -1: the last handle may not be reused
thread_local int lastFd = -1;
// A handle below the kept levels, or of a relative path's directory.
thread_local int deepFd = -1;

void CloseDeep()
{
    if (deepFd >= 0) close(deepFd);
    deepFd = -1;
}

void TruncateKept(int level)
{
    while (keptCount > level) close(keptFd[--keptCount]);
}

// Opens one component below the directory fd, never through a link.
int OpenComponent(int fd, const char* comp, int len)
{
    if (len > NAME_MAX_LEN) return PERR_NAME_TOO_LONG;
    char name[NAME_BUF];
    memcpy(name, comp, static_cast<size_t>(len));
    name[len] = '\0';
    int next = openat(fd, name, DIR_FLAGS);
    return next >= 0 ? next : -errno;
}

// Takes the next component of [*p, end), skipping empty ones and ".";
// false when none is left.
bool NextComponent(const char** p, const char* end, const char** comp, int* len)
{
    for (;;) {
        while (*p < end && **p == '/') ++*p;
        if (*p >= end) return false;
        *comp = *p;
        while (*p < end && **p != '/') ++*p;
        *len = static_cast<int>(*p - *comp);
        if (*len != 1 || (*comp)[0] != '.') return true;
    }
}

// A relative path's directory is opened afresh every time: the current
// directory may have changed since the last call.
int OpenRelative(const char* path, const char* end, int* dirFd)
{
    int fd = AT_FDCWD;
    const char* comp;
    int len;
    while (NextComponent(&path, end, &comp, &len)) {
        int next = OpenComponent(fd, comp, len);
        if (fd != AT_FDCWD) close(fd);
        if (next < 0) return next;
        fd = next;
    }
    if (fd != AT_FDCWD) deepFd = fd;
    *dirFd = fd;
    return 0;
}

// Adds a kept level for comp, opened as fd; false when it cannot be kept
// (below the kept levels, or no room left for its text).
bool Keep(int level, const char* comp, int len, int fd)
{
    if (level != keptCount || level >= KEPT_LEVELS) return false;
    int start = level == 0 ? 0 : keptStart[level - 1] + keptLen[level - 1];
    if (start + len > PATH_BUF) return false;
    memcpy(keptText + start, comp, static_cast<size_t>(len));
    keptStart[level] = start;
    keptLen[level] = len;
    keptFd[level] = fd;
    keptCount = level + 1;
    return true;
}

int OpenAbsolute(const char* path, const char* end, int* dirFd)
{
    if (rootFd < 0) {
        rootFd = open("/", DIR_FLAGS);
        if (rootFd < 0) return -errno;
    }
    int fd = rootFd;
    int level = 0;
    bool matching = true;
    const char* comp;
    int len;
    while (NextComponent(&path, end, &comp, &len)) {
        if (matching && level < keptCount && keptLen[level] == len &&
            memcmp(keptText + keptStart[level], comp, static_cast<size_t>(len)) == 0) {
            fd = keptFd[level++];
            continue;
        }
        if (matching) TruncateKept(level);
        matching = false;
        int next = OpenComponent(fd, comp, len);
        if (next < 0) return next;
        if (!Keep(level, comp, len, next)) {
            // Below the kept levels only the newest handle stays open.
            CloseDeep();
            deepFd = next;
        }
        fd = next;
        level++;
    }
    // An ancestor of the cached directory: its levels below are let go,
    // since an entry of this directory may be one of them and be renamed.
    if (matching) TruncateKept(level);
    *dirFd = fd;
    return 0;
}

}  // namespace

int OpenEntryDir(const char* path, int* dirFd, const char** name, bool* cached)
{
    const char* slash = strrchr(path, '/');
    return OpenEntryDirOf(path, slash ? static_cast<int>(slash - path) + 1 : 0, dirFd, name, cached);
}

int OpenEntryDirOf(const char* path, int dirLen, int* dirFd, const char** name, bool* cached)
{
    *cached = false;
    *name = path + dirLen;
    *dirFd = AT_FDCWD;
    if (dirLen == 0) return 0;
    const char* slash = path + dirLen - 1;
    if (dirLen == lastDirLen && memcmp(path, lastDir, static_cast<size_t>(dirLen)) == 0) {
        *cached = true;
        *dirFd = lastFd;
        return 0;
    }
    lastDirLen = -1;
    CloseDeep();
    int result = path[0] == '/' ? OpenAbsolute(path, slash, dirFd) : OpenRelative(path, slash, dirFd);
    if (result < 0 || path[0] != '/' || dirLen >= PATH_BUF) return result;
    memcpy(lastDir, path, static_cast<size_t>(dirLen));
    lastDirLen = dirLen;
    lastFd = *dirFd;
    return 0;
}

void ForgetEntryDirs()
{
    TruncateKept(0);
    CloseDeep();
    lastDirLen = -1;
}
