// Symbolic links on Linux.  What changes the tree (a new link, the swap of
// two entries, the removal of a link) goes through a handle of the folder
// reached without following a link on the way (entry_dir_linux.cpp), as
// every rename does.  The swap is renameat2 with RENAME_EXCHANGE: both
// names stay taken throughout, so nothing is ever replaced; a file system
// that offers no swap (some FUSE ones) refuses it with EINVAL.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/entry_dir_linux.h"
#include "platform/platform.h"

namespace {

// Runs call on the folder handle and name of path; a handle reused from
// the cache that meets ENOENT may be of a folder since made anew, so the
// call is made once more on a fresh one.
template <typename Call>
int InFolder(const char* path, Call call)
{
    for (int attempt = 0; attempt < 2; attempt++) {
        int dirFd;
        const char* name;
        bool cached;
        int result = OpenEntryDir(path, &dirFd, &name, &cached);
        if (result == 0) result = call(dirFd, name);
        if (result != PERR_NOT_FOUND || !cached) return result;
        ForgetEntryDirs();
    }
    return PERR_NOT_FOUND;
}

int LinuxRead(const char* path, char* buf, int size)
{
    ssize_t n = readlink(path, buf, static_cast<size_t>(size));
    if (n < 0) return -errno;
    return n >= size ? PERR_NAME_TOO_LONG : static_cast<int>(n);
}

int LinuxResolves(const char* path)
{
    struct stat st;
    if (stat(path, &st) == 0) return 1;
    return errno == ENOENT || errno == ENOTDIR || errno == ELOOP ? 0 : -errno;
}

int LinuxMake(const char* target, const char* path)
{
    return InFolder(path, [target](int dirFd, const char* name) {
        return symlinkat(target, dirFd, name) == 0 ? 0 : -errno;
    });
}

int LinuxExchange(const char* a, const char* b)
{
    // Both names are of one folder: b's name is taken from its last '/'.
    const char* slash = strrchr(b, '/');
    const char* bName = slash ? slash + 1 : b;
    return InFolder(a, [bName](int dirFd, const char* name) {
        if (renameat2(dirFd, name, dirFd, bName, RENAME_EXCHANGE) == 0) return 0;
        // No swap on this file system (or kernel): nothing changed.
        return errno == ENOSYS ? PERR_INVALID : -errno;
    });
}

int LinuxRemove(const char* path)
{
    return InFolder(path, [](int dirFd, const char* name) {
        struct stat st;
        if (fstatat(dirFd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) return -errno;
        if (!S_ISLNK(st.st_mode)) return PERR_INVALID;
        return unlinkat(dirFd, name, 0) == 0 ? 0 : -errno;
    });
}

}  // namespace

const LinkOps linuxLinkOps = {LinuxRead, LinuxResolves, LinuxMake, LinuxExchange, LinuxRemove};
