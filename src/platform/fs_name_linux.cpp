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
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/vfs.h>

#include "platform/platform.h"

namespace {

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

// The type of mount mountId; 0, or negative when the table cannot be read
// or does not hold the mount.
int MountType(uint64_t mountId, char* buf, int size)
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
        CopyTypeName(type, strcspn(type, " \n"), buf, size);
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

}  // namespace

const FsNameOps linuxFsNameOps = {LinuxFsName};
