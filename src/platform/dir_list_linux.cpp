// Directory listing on Linux: getdents64 in large batches, and fstatat
// relative to the listing's own handle for each entry, so that no path is
// looked up from the root per entry.  When only the kind of each entry is
// asked for, the type that getdents64 reports stands in for fstatat, which
// spares loading every entry's inode (the bulk of a listing's cost);
// entries of a file system that reports no type are still looked at.
//
// Linux has no hidden, system or archive attributes; they are derived:
// hidden is a name beginning with '.', system a device, fifo or socket,
// read-only a clear owner write bit.  A symbolic link is never a directory;
// it is marked as a link.
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <new>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include "platform/platform.h"

namespace {

// What getdents64 may fill of a listing's buffer; the buffer has room for
// NAME_COPY bytes more, so that a name near its end can be copied in one
// piece of that size.
constexpr size_t LISTING_FILL = 32768;
constexpr size_t NAME_COPY = 32;

struct Listing {
    int fd = -1;
    bool kindOnly = false;
    bool stableInodes = true;   // the file system keeps an entry's inode number across a rename
    bool deviceKnown = false;
    uint64_t device = 0;
    int pos = 0;
    int len = 0;
    alignas(8) char buf[LISTING_FILL + NAME_COPY];

    ~Listing()
    {
        if (fd >= 0) close(fd);
    }
};

unsigned AttributesOf(const char* name, const struct stat& st)
{
    unsigned attr = 0;
    if (S_ISDIR(st.st_mode)) attr |= FILE_DIRECTORY;
    if (S_ISLNK(st.st_mode)) attr |= FILE_LINK;
    if (!(st.st_mode & S_IWUSR)) attr |= FILE_READONLY;
    if (name[0] == '.') attr |= FILE_HIDDEN;
    if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode) || S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode))
        attr |= FILE_SYSTEM;
    return attr;
}

unsigned KindOf(const char* name, unsigned char type)
{
    unsigned attr = name[0] == '.' ? FILE_HIDDEN : 0;
    if (type == DT_DIR) attr |= FILE_DIRECTORY;
    if (type == DT_LNK) attr |= FILE_LINK;
    if (type == DT_CHR || type == DT_BLK || type == DT_FIFO || type == DT_SOCK) attr |= FILE_SYSTEM;
    return attr;
}

// Whether the directory open as fd, on device, is on FUSE, which numbers
// entries as it is asked for them (exfat-fuse, sshfs): a number read now
// may name nothing or another entry after a rename.  A walk stays on one
// device for thousands of directories, so the answer for the last device
// asked about is kept, and each directory costs no query of its own.
bool IsFuse(int fd, bool deviceKnown, uint64_t device)
{
    // Each reading thread keeps its own.
    static thread_local bool known = false;
    static thread_local uint64_t knownDevice;
    static thread_local bool knownFuse;
    if (deviceKnown && known && device == knownDevice) return knownFuse;
    constexpr long FUSE_MAGIC = 0x65735546;
    struct statfs fs;
    // A failed query is not kept: the next directory asks again.
    if (fstatfs(fd, &fs) != 0) return false;
    if (!deviceKnown) return fs.f_type == FUSE_MAGIC;
    known = true;
    knownDevice = device;
    knownFuse = fs.f_type == FUSE_MAGIC;
    return knownFuse;
}

int LinuxOpen(const char* dir, DirSearch* search)
{
    search->handle = nullptr;
    // The directory itself is opened without following a link in its last
    // component, as a walk never descends into a link; "a/" would follow.
    size_t len = strlen(dir);
    while (len > 1 && dir[len - 1] == '/') len--;
    if (len >= static_cast<size_t>(PATH_BUF)) return PERR_NAME_TOO_LONG;
    char path[PATH_BUF];
    memcpy(path, len ? dir : ".", len ? len : 1);
    path[len ? len : 1] = '\0';

    Listing* listing = new (std::nothrow) Listing;
    if (!listing) return PERR_NO_MEMORY;
    listing->fd = open(path, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    // A directory that can be read but not searched gives names whose
    // entries cannot be reached: each would seem to convert in a check run
    // and fail in a real one.  Such a listing is refused as a whole, once
    // per directory.
    if (listing->fd < 0 || faccessat(listing->fd, ".", X_OK, AT_EACCESS) != 0) {
        int err = -errno;
        delete listing;
        return err;
    }
    listing->kindOnly = DirListKindOnly();
    // A device that cannot be read is asked for again by LinuxDevice, which
    // then reports the failure.
    struct stat st;
    if (fstat(listing->fd, &st) == 0) {
        listing->device = static_cast<uint64_t>(st.st_dev);
        listing->deviceKnown = true;
    }
    listing->stableInodes = !IsFuse(listing->fd, listing->deviceKnown, listing->device);
    search->handle = listing;
    return 0;
}

int LinuxNext(DirSearch* search, DirEntry* entry)
{
    Listing* listing = static_cast<Listing*>(search->handle);
    if (!listing) return PERR_INVALID;
    for (;;) {
        if (listing->pos >= listing->len) {
            ssize_t n = getdents64(listing->fd, listing->buf, LISTING_FILL);
            if (n < 0) return -errno;
            if (n == 0) return 1;
            listing->pos = 0;
            listing->len = static_cast<int>(n);
        }
        const struct dirent64* d = reinterpret_cast<const struct dirent64*>(listing->buf + listing->pos);
        listing->pos += d->d_reclen;
        const char* name = d->d_name;
        if (name[0] == '.' && (!name[1] || (name[1] == '.' && !name[2]))) continue;
        size_t nameLen = strlen(name);
        if (nameLen > static_cast<size_t>(NAME_MAX_LEN)) return PERR_NAME_TOO_LONG;
        entry->size = 0;
        entry->modTime = 0;
        entry->inode = listing->stableInodes ? static_cast<uint64_t>(d->d_ino) : 0;
        if (listing->kindOnly && d->d_type != DT_UNKNOWN) {
            entry->attr = KindOf(name, d->d_type);
        } else {
            struct stat st;
            if (fstatat(listing->fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
                // Removed since the directory was read: it is no entry any more.
                if (errno == ENOENT) continue;
                return -errno;
            }
            entry->attr = AttributesOf(name, st);
            if (listing->kindOnly) {
                entry->attr &= ~FILE_READONLY;
            } else {
                entry->size = st.st_size;
                entry->modTime = st.st_mtim.tv_sec;
            }
        }
        // Most names are short: one copy of a fixed size, which the compiler
        // makes two moves, costs less than a copy of the name's own length.
        // The bytes it takes past the name are the buffer's, and entry->name
        // holds the name up to its terminator.
        static_assert(NAME_COPY <= sizeof entry->name);
        if (nameLen < NAME_COPY) {
            memcpy(entry->name, name, NAME_COPY);
        } else {
            memcpy(entry->name, name, nameLen + 1);
        }
        return 0;
    }
}

int LinuxClose(DirSearch* search)
{
    delete static_cast<Listing*>(search->handle);
    search->handle = nullptr;
    return 0;
}

// The listing's device, read when it was opened.
int LinuxDevice(DirSearch* search, uint64_t* device)
{
    Listing* listing = static_cast<Listing*>(search->handle);
    if (!listing) return PERR_INVALID;
    if (!listing->deviceKnown) {
        struct stat st;
        if (fstat(listing->fd, &st) != 0) return -errno;
        listing->device = static_cast<uint64_t>(st.st_dev);
        listing->deviceKnown = true;
    }
    *device = listing->device;
    return 0;
}

}  // namespace

const DirListOps linuxDirListOps = {LinuxOpen, LinuxNext, LinuxClose, LinuxDevice};
