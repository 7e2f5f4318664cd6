// Current directory and directory resolution on Linux.
#include "platform/platform.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

// Supplies the Linux table for finding the current directory, resolving a directory and testing
// for a link; the first two return 0 or an error code, while the link test answers 0 on failure
// too.
static int LinuxQueryCurrentDir(char* buf, int size)
{
    if (!getcwd(buf, static_cast<size_t>(size))) return errno == ERANGE ? PERR_NAME_TOO_LONG : -errno;
    return 0;
}

static int LinuxResolveDir(const char* dir, char* out, int size)
{
    // realpath resolves without changing the process's current directory.
    char resolved[PATH_MAX];
    if (!realpath(dir[0] ? dir : ".", resolved)) return -errno;
    struct stat st;
    if (stat(resolved, &st) != 0) return -errno;
    if (!S_ISDIR(st.st_mode)) return PERR_NOT_DIR;
    size_t len = strlen(resolved);
    // The terminator counts: "/work/src" needs a size of 10.
    if (len + 1 > static_cast<size_t>(size)) return PERR_NAME_TOO_LONG;
    memcpy(out, resolved, len + 1);
    return 0;
}

static int LinuxIsSymlink(const char* path)
{
    char copy[PATH_BUF];
    size_t len = strnlen(path, PATH_BUF);
    if (len == PATH_BUF) return 0;
    // lstat would follow a link written with a trailing '/', so the copy loses them: "link//"
    // becomes "link", while "/" stays.
    memcpy(copy, path, len + 1);
    while (len > 1 && copy[len - 1] == '/') copy[--len] = 0;
    struct stat st;
    return lstat(copy, &st) == 0 && S_ISLNK(st.st_mode) ? 1 : 0;
}

const CurDirOps linuxCurDirOps = {LinuxQueryCurrentDir, LinuxResolveDir, LinuxIsSymlink};
