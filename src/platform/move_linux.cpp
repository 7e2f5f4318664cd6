// Renaming an entry in place on Linux, never replacing another entry.
//
// The rename is renameat2 with RENAME_NOREPLACE relative to a handle of the
// entry's directory that was reached without following links (see
// entry_dir_linux.cpp): one atomic step that fails with EEXIST when the new
// name is taken.  On a file system that ignores case the new name of a
// case-only change finds the entry itself, so that rename fails too; the
// rename room (src/rename/rename_entry.cpp) then asks Alias and changes
// such a name in two steps through a temporary name.
//
// The one exception is a file system that refuses RENAME_NOREPLACE with
// EINVAL (FUSE ones such as sshfs and exfat-fuse do): the kernel then
// offers no rename that cannot replace, and the new name is checked to be
// absent immediately before a plain rename.  Over a slow link the refused
// call costs as much as the rename itself, so the first refusal on a mount
// that the plain rename then gets past is remembered, and the mount's
// later renames go straight to the check, asking with the flag only when
// the check finds the new name taken.
#include "platform/move_linux.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include "platform/entry_dir_linux.h"
#include "platform/platform.h"

namespace {

constexpr long FUSE_MAGIC = 0x65735546;
// STATX_MNT_ID_UNIQUE (Linux 6.8), which older headers lack: an id that no
// later mount reuses, unlike the device number and STATX_MNT_ID.
constexpr unsigned MOUNT_ID_UNIQUE = 0x4000;

int SysRename(int dirFd, const char* from, const char* to, bool noReplace)
{
    int ok = noReplace ? renameat2(dirFd, from, dirFd, to, RENAME_NOREPLACE)
                       : renameat(dirFd, from, dirFd, to);
    return ok == 0 ? 0 : -errno;
}

int SysExists(int dirFd, const char* name)
{
    struct stat st;
    if (fstatat(dirFd, name, &st, AT_SYMLINK_NOFOLLOW) == 0) return 1;
    return errno == ENOENT ? 0 : -errno;
}

int SysMount(int dirFd, uint64_t* device, uint64_t* mount)
{
    // Without syncing, a FUSE daemon is not asked: the device and the
    // mount's id are the kernel's own.
    struct statx st;
    if (statx(dirFd, "", AT_EMPTY_PATH | AT_STATX_DONT_SYNC, STATX_MNT_ID | MOUNT_ID_UNIQUE, &st) != 0)
        return -errno;
    *device = makedev(st.stx_dev_major, st.stx_dev_minor);
    *mount = (st.stx_mask & (STATX_MNT_ID | MOUNT_ID_UNIQUE)) ? st.stx_mnt_id : 0;
    return 0;
}

const RenameCalls systemCalls = {SysRename, SysExists, SysMount};
const RenameCalls* calls = &systemCalls;

// The mounts seen to refuse RENAME_NOREPLACE, shared by the rename
// workers.  refusalLock guards refusing and refusingCount; anyRefusing
// spares a run that meets no such mount the lock and the Mount call.
// Past REFUSING_MAX mounts the rest are asked on every rename, as before.
struct MountKey {
    uint64_t device, mount;
};
constexpr int REFUSING_MAX = 16;
std::mutex refusalLock;
MountKey refusing[REFUSING_MAX];
int refusingCount = 0;
std::atomic<bool> anyRefusing{false};

bool Refuses(const MountKey& key)
{
    std::lock_guard<std::mutex> hold(refusalLock);
    for (int i = 0; i < refusingCount; i++)
        if (refusing[i].device == key.device && refusing[i].mount == key.mount) return true;
    return false;
}

void LearnRefusal(const MountKey& key)
{
    std::lock_guard<std::mutex> hold(refusalLock);
    for (int i = 0; i < refusingCount; i++)
        if (refusing[i].device == key.device && refusing[i].mount == key.mount) return;
    if (refusingCount == REFUSING_MAX) return;
    refusing[refusingCount++] = key;
    anyRefusing.store(true, std::memory_order_release);
}

// A mount without no-replace renames: the narrowest window the kernel
// allows.
int RenameChecked(int dirFd, const char* from, const char* to)
{
    int taken = calls->Exists(dirFd, to);
    if (taken != 0) return taken > 0 ? PERR_EXISTS : taken;
    return calls->Rename(dirFd, from, to, false);
}

// A mount known to refuse the flag.  A name the check finds may be an
// entry the kernel keeps from an earlier lookup: a case-blind FUSE file
// system gives each spelling its own, which outlives the entry's move to a
// temporary name.  The no-replace rename looks the name up afresh: EEXIST
// when it is taken, the refusal when it is free.
int RenameOnRefusingMount(int dirFd, const char* from, const char* to)
{
    int taken = calls->Exists(dirFd, to);
    if (taken < 0) return taken;
    if (taken == 0) return calls->Rename(dirFd, from, to, false);
    int result = calls->Rename(dirFd, from, to, true);
    return result == PERR_INVALID ? RenameChecked(dirFd, from, to) : result;
}

int RenameNoReplace(int dirFd, const char* from, const char* to)
{
    MountKey key{};
    bool keyKnown = false;
    if (anyRefusing.load(std::memory_order_acquire)) {
        keyKnown = calls->Mount(dirFd, &key.device, &key.mount) == 0;
        if (keyKnown && Refuses(key)) return RenameOnRefusingMount(dirFd, from, to);
    }
    int result = calls->Rename(dirFd, from, to, true);
    if (result != PERR_INVALID) return result;
    result = RenameChecked(dirFd, from, to);
    // Only a plain rename that went through shows that the flag was what
    // the mount refused, not the names (exFAT refuses a ':' either way).
    if (result == 0 && (keyKnown || calls->Mount(dirFd, &key.device, &key.mount) == 0))
        LearnRefusal(key);
    return result;
}

int MoveIn(int dirFd, const char* from, const char* to)
{
    // A move onto its own name changes nothing; it still needs the entry,
    // and a file system that takes renames: on a read-only one it fails
    // as any other rename there.
    if (strcmp(from, to) == 0) {
        struct stat st;
        if (fstatat(dirFd, from, &st, AT_SYMLINK_NOFOLLOW) != 0) return -errno;
        struct statvfs fs;
        int ok = dirFd == AT_FDCWD ? statvfs(".", &fs) : fstatvfs(dirFd, &fs);
        return ok == 0 && (fs.f_flag & ST_RDONLY) ? -EROFS : 0;
    }
    return RenameNoReplace(dirFd, from, to);
}

// Splits from and to into the handle of their one directory and the two
// names.  PERR_INVALID when they name different directories.
int OpenPair(const char* from, const char* to, int* dirFd, const char** fromName,
             const char** toName, bool* cached)
{
    // One directory: to begins with from's directory, and its name holds
    // no '/'.  strncmp stops at the end of a shorter to.
    const char* fromSlash = strrchr(from, '/');
    size_t dirLen = fromSlash ? static_cast<size_t>(fromSlash - from) + 1 : 0;
    if (strncmp(from, to, dirLen) != 0) return PERR_INVALID;
    *toName = to + dirLen;
    size_t toLen = strlen(*toName);
    if (memchr(*toName, '/', toLen)) return PERR_INVALID;
    int result = OpenEntryDirOf(from, static_cast<int>(dirLen), dirFd, fromName, cached);
    if (result < 0) return result;
    if (!(*fromName)[0] || toLen == 0) return PERR_INVALID;
    if (strlen(*fromName) > NAME_MAX_LEN || toLen > NAME_MAX_LEN) return PERR_NAME_TOO_LONG;
    return 0;
}

int LinuxMove(const char* from, const char* to)
{
    int dirFd;
    const char* fromName;
    const char* toName;
    bool cached;
    int result = OpenPair(from, to, &dirFd, &fromName, &toName, &cached);
    if (result < 0) return result;
    result = MoveIn(dirFd, fromName, toName);
    if (result == PERR_NOT_FOUND && cached) {
        // The kept handle may stand for a directory removed and made anew.
        ForgetEntryDirs();
        result = OpenPair(from, to, &dirFd, &fromName, &toName, &cached);
        if (result < 0) return result;
        result = MoveIn(dirFd, fromName, toName);
    }
    return result;
}

int LinuxAlias(const char* from, const char* to)
{
    int dirFd;
    const char* fromName;
    const char* toName;
    bool cached;
    int result = OpenPair(from, to, &dirFd, &fromName, &toName, &cached);
    if (result < 0) return result;
    struct stat a, b;
    if (fstatat(dirFd, fromName, &a, AT_SYMLINK_NOFOLLOW) != 0) return -errno;
    if (fstatat(dirFd, toName, &b, AT_SYMLINK_NOFOLLOW) != 0) return 0;
    if (a.st_dev == b.st_dev && a.st_ino == b.st_ino) return 1;
    // FUSE numbers each spelling it is asked for anew: the inode cannot
    // tell, so another spelling of the name may be the entry itself.
    struct statfs fs;
    int ok = dirFd == AT_FDCWD ? statfs(".", &fs) : fstatfs(dirFd, &fs);
    if (ok != 0) return 0;
    return fs.f_type == FUSE_MAGIC ? 1 : 0;
}

int LinuxIdentity(const char* path, uint64_t* inode, int64_t* born)
{
    struct statx st;
    if (statx(AT_FDCWD, path, AT_SYMLINK_NOFOLLOW, STATX_INO | STATX_BTIME, &st) != 0) return -errno;
    // The file system of the folder that holds the entry: statfs of the
    // path itself would follow a link, perhaps out of this file system.
    char dir[PATH_MAX];
    const char* slash = strrchr(path, '/');
    size_t dirLength = slash ? static_cast<size_t>(slash - path) + 1 : 0;
    if (dirLength + 3 > sizeof dir) return PERR_NAME_TOO_LONG;
    memcpy(dir, path, dirLength);
    strcpy(dir + dirLength, dirLength ? "." : "./");
    struct statfs fs;
    bool stable = statfs(dir, &fs) != 0 || fs.f_type != FUSE_MAGIC;
    *inode = stable ? static_cast<uint64_t>(st.stx_ino) : 0;
    *born = (st.stx_mask & STATX_BTIME)
                ? st.stx_btime.tv_sec * int64_t{1000000000} + st.stx_btime.tv_nsec : -1;
    return 0;
}

}  // namespace

const MoveOps linuxMoveOps = {LinuxMove, LinuxAlias, LinuxIdentity};

void SetRenameCalls(const RenameCalls* replacement)
{
    calls = replacement ? replacement : &systemCalls;
    std::lock_guard<std::mutex> hold(refusalLock);
    refusingCount = 0;
    anyRefusing.store(false, std::memory_order_release);
}
