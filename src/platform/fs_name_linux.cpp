// File-system name of a path on Linux.
//
// The name is the type of the mount that holds the path, found in
// /proc/self/mountinfo by the mount id that statx reports.  The device
// number would not do: btrfs subvolumes and bind mounts share or split
// devices in ways that do not follow the mounts.  A `msdos` mount is the
// FAT of 8.3 names that the FAT rules are made for, so it is named "FAT";
// `iso9660` is "CDFS"; any other type keeps its own name.  Without a readable mount
// table, the magic number of statfs names the file system instead.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <string>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <sys/vfs.h>

#include "platform/platform.h"

namespace {

// FS_IOC_GETFSUUID (Linux 6.5), which older kernel headers lack.
struct FsUuid {
    uint8_t len;
    uint8_t uuid[16];
};
constexpr unsigned long GET_FS_UUID = _IOR(0x15, 0, FsUuid);

void CopyCut(const char* name, size_t len, char* buf, int size)
{
    if (len > static_cast<size_t>(size - 1)) len = static_cast<size_t>(size - 1);
    memcpy(buf, name, len);
    buf[len] = '\0';
}

void CopyTypeName(const char* type, size_t len, char* buf, int size)
{
    if (len == 5 && memcmp(type, "msdos", 5) == 0) {
        type = "FAT";
        len = 3;
    } else if (len == 7 && memcmp(type, "iso9660", 7) == 0) {
        type = "CDFS";
        len = 4;
    }
    CopyCut(type, len, buf, size);
}

// The type of mount mountId into buf and, when source is given, the
// type and source together (as the table spells them) into it; 0, or
// negative when the table cannot be read or does not hold the mount.
int MountType(uint64_t mountId, char* buf, int size, std::string* source = nullptr)
{
    FILE* table = fopen("/proc/self/mountinfo", "re");
    if (!table) return -errno;
    char* line = nullptr;
    size_t cap = 0;
    int result = PERR_NOT_FOUND;
    while (getline(&line, &cap, table) > 0) {
        char* end;
        unsigned long long id = strtoull(line, &end, 10);
        if (end == line || id != mountId) continue;
        // "ID PARENT MAJ:MIN ROOT POINT OPTIONS [OPTIONAL...] - TYPE SOURCE ..."
        // Blanks inside fields are escaped, so " - " is the separator.
        const char* sep = strstr(end, " - ");
        if (!sep) break;
        const char* type = sep + 3;
        size_t typeLength = strcspn(type, " \n");
        CopyTypeName(type, typeLength, buf, size);
        if (source) {
            const char* from = type + typeLength + (type[typeLength] == ' ');
            source->assign(type, typeLength);
            source->append(" ");
            source->append(from, strcspn(from, " \n"));
        }
        result = 0;
        break;
    }
    free(line);
    fclose(table);
    return result;
}

struct MagicName {
    unsigned long magic;
    const char* name;
};

// The file systems one meets most; statfs cannot tell ext2, ext3 and ext4
// apart, nor msdos from vfat (the latter is far more common, and treating it
// as FAT would skip its targets).
const MagicName knownMagic[] = {
    {0xEF53, "ext4"},       {0x01021994, "tmpfs"},  {0x9123683E, "btrfs"},
    {0x58465342, "xfs"},    {0x6969, "nfs"},        {0x4D44, "vfat"},
    {0x2011BAB0, "exfat"},  {0x5346544E, "ntfs"},   {0x9660, "CDFS"},
    {0x65735546, "fuse"},   {0xFF534D42, "cifs"},   {0xFE534D42, "smb2"},
    {0x794C7630, "overlay"}, {0x2FC12FC1, "zfs"},   {0xF2F52010, "f2fs"},
    {0x3153464A, "jfs"},    {0x52654973, "reiserfs"}, {0xF995E849, "hpfs"},
};

int StatfsName(const char* path, char* buf, int size)
{
    struct statfs sf;
    if (statfs(path, &sf) != 0) return -errno;
    unsigned long magic = static_cast<unsigned long>(sf.f_type) & 0xFFFFFFFFul;
    for (const MagicName& known : knownMagic) {
        if (known.magic == magic) {
            CopyCut(known.name, strlen(known.name), buf, size);
            return 0;
        }
    }
    char hex[24];
    int len = snprintf(hex, sizeof hex, "0x%lx", magic);
    CopyCut(hex, static_cast<size_t>(len), buf, size);
    return 0;
}

int LinuxFsName(const char* path, char* buf, int size)
{
    if (!path[0]) path = ".";
    // The file system that holds the entry itself, also for a link.
    struct statx sx;
    if (statx(AT_FDCWD, path, AT_SYMLINK_NOFOLLOW, STATX_MNT_ID, &sx) != 0) return -errno;
    if ((sx.stx_mask & STATX_MNT_ID) && MountType(sx.stx_mnt_id, buf, size) == 0) return 0;
    return StatfsName(path, buf, size);
}

// The medium: the UUID that FS_IOC_GETFSUUID gives (ext4, xfs, btrfs and
// others that keep one in their superblock) stays the same at every mount,
// where the device number of a loop or FUSE mount does not.  btrfs keeps
// one UUID for all its subvolumes, whose inode numbers start again each;
// its f_fsid mixes the subvolume in, so it is added.  Without a UUID,
// f_fsid (which ext4 and most disk file systems derive from the UUID or
// the device).  FUSE gives neither, and a device number new at every
// mount, which would make undo impossible once a stick is plugged in
// again: there the type and source of the mount (the device, image or
// host:path its program was given) stand for it, as a hash.  Else the
// device number.
bool IsFuse(const struct statfs& sf) { return (static_cast<unsigned long>(sf.f_type) & 0xFFFFFFFFul) == 0x65735546; }

// FNV-1a of the type and source of the mount that holds path; 0 when they
// cannot be read.
uint64_t SourceHash(const char* path)
{
    struct statx sx;
    char type[64];
    std::string source;
    if (statx(AT_FDCWD, path[0] ? path : ".", 0, STATX_MNT_ID, &sx) != 0 || !(sx.stx_mask & STATX_MNT_ID) ||
        MountType(sx.stx_mnt_id, type, sizeof type, &source) != 0)
        return 0;
    uint64_t hash = 0xcbf29ce484222325ull;
    for (unsigned char c : source) hash = (hash ^ c) * 0x100000001b3ull;
    return hash;
}

int MediumOfDirectory(const char* path, char* buf, int size);

// The media already told, by device number: a journal asks for the medium
// of every folder it writes to, and telling it costs five calls where the
// device number costs one.  Rename workers ask at once.
struct KnownMedium {
    dev_t device;
    char token[96];
};
std::mutex knownLock;
KnownMedium known[8];
unsigned knownCount;

int LinuxMedium(const char* path, char* buf, int size)
{
    struct stat st;
    if (stat(path[0] ? path : ".", &st) != 0) return -errno;
    {
        std::lock_guard<std::mutex> hold(knownLock);
        for (unsigned i = 0; i < knownCount && i < 8; i++) {
            if (known[i].device != st.st_dev) continue;
            if (strlen(known[i].token) >= static_cast<size_t>(size)) return PERR_NAME_TOO_LONG;
            strcpy(buf, known[i].token);
            return 0;
        }
    }
    char token[96];
    int result = MediumOfDirectory(path, token, sizeof token);
    if (result != 0) return result;
    {
        std::lock_guard<std::mutex> hold(knownLock);
        KnownMedium& slot = known[knownCount++ % 8];
        slot.device = st.st_dev;
        memcpy(slot.token, token, sizeof token);
    }
    if (strlen(token) >= static_cast<size_t>(size)) return PERR_NAME_TOO_LONG;
    strcpy(buf, token);
    return 0;
}

int MediumOfDirectory(const char* path, char* buf, int size)
{
    int fd = open(path[0] ? path : ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return -errno;
    FsUuid uuid = {};
    bool hasUuid = ioctl(fd, GET_FS_UUID, &uuid) == 0 && uuid.len > 0 && uuid.len <= sizeof uuid.uuid;
    // overlayfs and others answer with a UUID of zeros, which tells nothing.
    bool zeros = true;
    for (unsigned i = 0; hasUuid && i < uuid.len; i++) zeros = zeros && uuid.uuid[i] == 0;
    hasUuid = hasUuid && !zeros;
    struct statfs sf;
    struct stat st;
    bool hasFs = fstatfs(fd, &sf) == 0;
    bool hasStat = fstat(fd, &st) == 0;
    int error = errno;
    close(fd);
    if (!hasFs || !hasStat) return -error;
    uint64_t fsid = static_cast<uint64_t>(static_cast<uint32_t>(sf.f_fsid.__val[0])) << 32 |
                    static_cast<uint32_t>(sf.f_fsid.__val[1]);
    char token[96];
    int n = 0;
    if (hasUuid) {
        n = snprintf(token, sizeof token, "uuid:");
        for (unsigned i = 0; i < uuid.len; i++) n += snprintf(token + n, sizeof token - n, "%02x", uuid.uuid[i]);
        if ((static_cast<unsigned long>(sf.f_type) & 0xFFFFFFFFul) == 0x9123683E)
            n += snprintf(token + n, sizeof token - n, ":%016llx", static_cast<unsigned long long>(fsid));
    } else if (fsid != 0) {
        n = snprintf(token, sizeof token, "fsid:%016llx", static_cast<unsigned long long>(fsid));
    } else if (uint64_t source = IsFuse(sf) ? SourceHash(path) : 0) {
        n = snprintf(token, sizeof token, "src:%016llx", static_cast<unsigned long long>(source));
    } else {
        n = snprintf(token, sizeof token, "dev:%llx", static_cast<unsigned long long>(st.st_dev));
    }
    if (n <= 0 || n >= size) return PERR_NAME_TOO_LONG;
    memcpy(buf, token, static_cast<size_t>(n) + 1);
    return 0;
}

}  // namespace

const FsNameOps linuxFsNameOps = {LinuxFsName, LinuxMedium};
