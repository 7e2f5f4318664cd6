// Extended attributes on Linux.
//
// An attribute NAME lives in the user namespace as "user." NAME, which is
// where Samba keeps the OS/2 attributes of files that clients store on a
// Linux share.  JFS shows OS/2's own attributes under "os2."; a value found
// there (when the user one is absent) is written back there.
//
// The entry is reached through the handle of its directory that renames use
// (no link followed on the way there), as /proc/self/fd/N/entry, and the l-
// calls do not follow the entry itself when it is a link.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <linux/limits.h>
#include <sys/xattr.h>
#include <unistd.h>

#include "platform/entry_dir_linux.h"
#include "platform/platform.h"

namespace {

constexpr int ORIGIN_USER = 0;
constexpr int ORIGIN_OS2 = 1;

// Large enough for any value Linux stores; one read fills it.  Each
// worker reads its own.
thread_local unsigned char valueBuf[XATTR_SIZE_MAX];

int AttrName(const char* prefix, const char* name, char* out)
{
    int len = snprintf(out, XATTR_NAME_MAX + 1, "%s%s", prefix, name);
    return len >= 0 && len <= XATTR_NAME_MAX ? 0 : PERR_NAME_TOO_LONG;
}

bool ProcUsable()
{
    static thread_local int usable = -1;
    if (usable < 0) usable = access("/proc/self/fd", X_OK) == 0;
    return usable == 1;
}

// Writes into out the path through which the l- calls reach the entry path
// from its verified directory handle.  Without /proc, the path itself.
int EntryPath(const char* path, bool fresh, char* out, bool* cached)
{
    if (fresh) ForgetEntryDirs();
    int dirFd;
    const char* name;
    int result = OpenEntryDir(path, &dirFd, &name, cached);
    if (result < 0) return result;
    int len = dirFd == AT_FDCWD || !ProcUsable()
                  ? snprintf(out, PATH_BUF, "%s", dirFd == AT_FDCWD ? name : path)
                  : snprintf(out, PATH_BUF, "/proc/self/fd/%d/%s", dirFd, name);
    return len >= 0 && len < PATH_BUF ? 0 : PERR_NAME_TOO_LONG;
}

int LinuxReadEa(EaRecord* record, const char* path, const char* name)
{
    char userName[XATTR_NAME_MAX + 1], os2Name[XATTR_NAME_MAX + 1];
    if (AttrName("user.", name, userName) != 0 || AttrName("os2.", name, os2Name) != 0)
        return PERR_NAME_TOO_LONG;
    char target[PATH_BUF];
    bool cached;
    int result = EntryPath(path, false, target, &cached);
    if (result < 0) return result;
    ssize_t len = lgetxattr(target, userName, valueBuf, sizeof valueBuf);
    if (len < 0 && errno == ENOENT && cached) {
        // The kept handle may stand for a directory removed and made anew.
        result = EntryPath(path, true, target, &cached);
        if (result < 0) return result;
        len = lgetxattr(target, userName, valueBuf, sizeof valueBuf);
    }
    record->origin = ORIGIN_USER;
    if (len < 0 && errno == ENODATA) {
        // Elsewhere than on JFS the "os2." namespace is unknown, which also
        // means the attribute is absent.
        len = lgetxattr(target, os2Name, valueBuf, sizeof valueBuf);
        if (len <= 0) return 0;
        record->origin = ORIGIN_OS2;
    }
    if (len < 0) return -errno;
    if (len == 0) return 0;
    record->value = static_cast<unsigned char*>(malloc(static_cast<size_t>(len)));
    if (!record->value) return PERR_NO_MEMORY;
    memcpy(record->value, valueBuf, static_cast<size_t>(len));
    record->size = static_cast<int32_t>(len);
    return 0;
}

int LinuxWriteEa(const EaRecord* record, const char* path, const char* name)
{
    if (record->size < 0 || (record->size > 0 && !record->value)) return PERR_INVALID;
    char attrName[XATTR_NAME_MAX + 1];
    if (AttrName(record->origin == ORIGIN_OS2 ? "os2." : "user.", name, attrName) != 0)
        return PERR_NAME_TOO_LONG;
    char target[PATH_BUF];
    bool cached;
    int result = EntryPath(path, false, target, &cached);
    if (result < 0) return result;
    size_t size = static_cast<size_t>(record->size);
    result = lsetxattr(target, attrName, record->value, size, 0);
    if (result != 0 && errno == ENOENT && cached) {
        result = EntryPath(path, true, target, &cached);
        if (result < 0) return result;
        result = lsetxattr(target, attrName, record->value, size, 0);
    }
    return result == 0 ? 0 : -errno;
}

}  // namespace

const EaOps linuxEaOps = {LinuxReadEa, LinuxWriteEa};
