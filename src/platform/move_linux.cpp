// Renaming an entry in place on Linux, never replacing another entry.
//
// The rename is renameat2 with RENAME_NOREPLACE relative to a handle of the
// entry's directory that was reached without following links (see
// entry_dir_linux.cpp).  Two kinds of file system need more:
//   - FUSE file systems refuse RENAME_NOREPLACE with EINVAL; there the new
//     name is checked to be absent immediately before a plain rename.
//   - A file system that ignores case finds the entry itself under a name
//     that differs only in case, so the rename fails with EEXIST (or a plain
//     rename succeeds and changes nothing).  When the directory does not list
//     the new name exactly, a plain rename changes the case in one step where
//     the file system allows it; elsewhere the entry is renamed through a
//     temporary name so that the case really changes.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/entry_dir_linux.h"
#include "platform/platform.h"

namespace {

// Closes a descriptor on every path out of a function.
struct FdGuard {
    int fd;
    ~FdGuard()
    {
        if (fd >= 0) close(fd);
    }
};

int RenameNoReplace(int dirFd, const char* from, const char* to)
{
    if (renameat2(dirFd, from, dirFd, to, RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL) return -errno;
    // FUSE: no flag support, so test for the new name right before renaming.
    struct stat st;
    if (fstatat(dirFd, to, &st, AT_SYMLINK_NOFOLLOW) == 0) return PERR_EXISTS;
    if (errno != ENOENT) return -errno;
    return renameat(dirFd, from, dirFd, to) == 0 ? 0 : -errno;
}

bool EqualIgnoringAsciiCase(const char* a, const char* b)
{
    for (;; a++, b++) {
        unsigned char x = static_cast<unsigned char>(*a), y = static_cast<unsigned char>(*b);
        if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x + 32);
        if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y + 32);
        if (x != y) return false;
        if (!x) return true;
    }
}

// 1 when the directory lists exactly name, 0 when not, negative when it
// cannot be read.
int DirectoryLists(int dirFd, const char* name)
{
    FdGuard dir{openat(dirFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
    if (dir.fd < 0) return -errno;
    alignas(8) char buf[16384];
    for (;;) {
        ssize_t n = getdents64(dir.fd, buf, sizeof buf);
        if (n < 0) return -errno;
        if (n == 0) return 0;
        for (ssize_t pos = 0; pos < n;) {
            const struct dirent64* d = reinterpret_cast<const struct dirent64*>(buf + pos);
            if (strcmp(d->d_name, name) == 0) return 1;
            pos += d->d_reclen;
        }
    }
}

// Changes the case of a name on a file system that ignores case: from goes
// to a fresh temporary name, then to to; if the second step fails, back.
int RenameThroughTemp(int dirFd, const char* from, const char* to)
{
    static unsigned counter = 0;
    char temp[NAME_BUF];
    int result = PERR_EXISTS;
    for (int attempt = 0; attempt < 100 && result == PERR_EXISTS; attempt++) {
        snprintf(temp, sizeof temp, ".zarn-%ld-%u", static_cast<long>(getpid()), ++counter);
        result = RenameNoReplace(dirFd, from, temp);
    }
    if (result != 0) return result;
    result = RenameNoReplace(dirFd, temp, to);
    if (result != 0) RenameNoReplace(dirFd, temp, from);
    return result;
}

// The new name finds the entry itself, on a file system that ignores case.
// A plain rename cannot replace anything there, and where the file system
// changes the case with it (exFAT does), no moment of the change leaves the
// entry under a third name, as the temporary name would if the process were
// killed between the two steps.  Where it returns 0 and changes nothing,
// the temporary name does the change.
int ChangeCaseOnly(int dirFd, const char* from, const char* to)
{
    if (renameat(dirFd, from, dirFd, to) == 0 && DirectoryLists(dirFd, to) == 1) return 0;
    return RenameThroughTemp(dirFd, from, to);
}

int MoveIn(int dirFd, const char* from, const char* to)
{
    // A move onto its own name changes nothing; it still needs the entry.
    if (strcmp(from, to) == 0) {
        struct stat st;
        return fstatat(dirFd, from, &st, AT_SYMLINK_NOFOLLOW) == 0 ? 0 : -errno;
    }
    return RenameNoReplace(dirFd, from, to);
}

int LinuxMove(const char* from, const char* to)
{
    const char* fromSlash = strrchr(from, '/');
    const char* toSlash = strrchr(to, '/');
    long dirLen = fromSlash ? fromSlash - from + 1 : 0;
    // Only a rename in place: both paths name the same directory.
    if (dirLen != (toSlash ? toSlash - to + 1 : 0) ||
        memcmp(from, to, static_cast<size_t>(dirLen)) != 0)
        return PERR_INVALID;
    const char* toName = to + dirLen;
    const char* fromName;
    int dirFd;
    bool cached;
    int result = OpenEntryDir(from, &dirFd, &fromName, &cached);
    if (result < 0) return result;
    if (!fromName[0] || !toName[0]) return PERR_INVALID;
    if (strlen(fromName) > NAME_MAX_LEN || strlen(toName) > NAME_MAX_LEN) return PERR_NAME_TOO_LONG;

    result = MoveIn(dirFd, fromName, toName);
    if (result == PERR_NOT_FOUND && cached) {
        // The kept handle may stand for a directory removed and made anew.
        ForgetEntryDirs();
        result = OpenEntryDir(from, &dirFd, &fromName, &cached);
        if (result < 0) return result;
        result = MoveIn(dirFd, fromName, toName);
    }
    // EEXIST for a name that differs only in case may be the entry itself.
    if (result == PERR_EXISTS && EqualIgnoringAsciiCase(fromName, toName) &&
        DirectoryLists(dirFd, toName) == 0)
        result = ChangeCaseOnly(dirFd, fromName, toName);
    return result;
}

}  // namespace

const MoveOps linuxMoveOps = {LinuxMove};
