// The tree reader: lists a directory, and with READ_RECURSE every directory
// below it, into lists of TreeNode.  Each reader has one listing open at a
// time: a level is read completely and closed before any of its
// subdirectories is opened.  On file systems that keep names in one case only ("FAT",
// "CDFS") names are lower-cased as they are read.
#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "match/match.h"
#include "run/options.h"
#include "run/progress.h"
#include "walk/found_links.h"
#include "walk/tree.h"

// ---- File-system kind cache ------------------------------------------------

enum FsKind { FS_UNKNOWN, FS_PRESERVES_CASE, FS_LOWER_CASES };

// A device is asked for its file system once; a run rarely meets more than
// a handful of devices, and a full cache just overwrites its oldest entry.
constexpr int FS_CACHE_SIZE = 32;
struct FsCacheEntry {
    uint64_t device;
    FsKind kind;
};
static FsCacheEntry fsCache[FS_CACHE_SIZE];
static int fsCacheUsed;
static int fsCacheNext;
// Readers of one tree ask at once.
static std::mutex fsCacheLock;

void ResetFsKindCache()
{
    std::lock_guard<std::mutex> hold(fsCacheLock);
    fsCacheUsed = 0;
    fsCacheNext = 0;
}

// The kind of the file system holding dir, listed by search; FS_UNKNOWN
// when either query fails, which is not noted, so that the next name asks
// again.
static FsKind QueryFsKind(const char* dir, DirSearch* search)
{
    uint64_t device;
    if (DirDevice(search, &device) != 0) return FS_UNKNOWN;
    std::lock_guard<std::mutex> hold(fsCacheLock);
    for (int i = 0; i < fsCacheUsed; i++) {
        if (fsCache[i].device == device) return fsCache[i].kind;
    }
    char name[16];
    if (QueryFsName(dir, name, sizeof name) != 0) return FS_UNKNOWN;
    FsKind kind = strcmp(name, "FAT") == 0 || strcmp(name, "CDFS") == 0 ? FS_LOWER_CASES
                                                                        : FS_PRESERVES_CASE;
    fsCache[fsCacheNext] = {device, kind};
    fsCacheNext = (fsCacheNext + 1) % FS_CACHE_SIZE;
    if (fsCacheUsed < FS_CACHE_SIZE) fsCacheUsed++;
    return kind;
}

// The mount types whose every step is a request to a server: kernel
// clients, and FUSE file systems (named "fuse." and their own name) that
// forward to one.  A FUSE file system of a local device ("fuseblk": exFAT,
// NTFS) or of local folders is as quick as the disk below it.
static const char* const linkTypes[] = {
    "nfs", "nfs4", "cifs", "smb3", "smbfs", "9p", "ceph", "afs", "coda", "ncpfs",
    "fuse.sshfs", "fuse.smbnetfs", "fuse.rclone", "fuse.s3fs", "fuse.gcsfuse",
    "fuse.curlftpfs", "fuse.davfs", "fuse.glusterfs", "fuse.ceph-fuse", "fuse.juicefs",
};

bool WaitsOnLink(const char* dir)
{
    char name[64];
    if (QueryFsName(dir, name, sizeof name) != 0) return false;
    for (const char* type : linkTypes)
        if (strcmp(name, type) == 0) return true;
    return false;
}

int WorkersForTargets(const NameNode* targets, int cpuWorkers)
{
    if (cpuWorkers >= LINK_WORKERS) return cpuWorkers;
    for (const NameNode* node = targets; node; node = node->next) {
        char dir[PATH_BUF];
        if (node->name[0] && SplitTarget(node->name, dir, nullptr) == 0 && WaitsOnLink(dir))
            return LINK_WORKERS;
    }
    return cpuWorkers;
}

// Lower-cases name through the national map; a character of several bytes
// is left as it is.
static void LowerCaseName(char* name)
{
    for (char* p = name; *p;) {
        const int len = StepLen(p);
        if (len == 1) *p = static_cast<char>(lowerCaseMap[static_cast<unsigned char>(*p)]);
        p += len;
    }
}

// ---- Reading -----------------------------------------------------------------

// A listing adds to the progress line's count this many entries at a time,
// so that one large directory moves it too.
constexpr uint64_t READ_BATCH = 4096;

struct ReadState {
    Arena* arena;       // where this reader's nodes go
    const char* mask;
    bool everyName;     // the mask selects every name: no separate directory pass
    bool noDots;
    bool recurse;
    LinkSink* links;    // where the links met are noted; null: nowhere
    char path[PATH_BUF];   // the listing path of the level being read, ending in '/'
};

static bool IsDots(const char* name)
{
    return name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0));
}

// One node with its name in its last bytes and on past it, in one piece of
// the arena.
static TreeNode* NewNode(Arena* arena, const DirEntry& entry, size_t nameLen)
{
    size_t nameAt = offsetof(TreeNode, nameHead);
    size_t bytes = std::max(sizeof(TreeNode), nameAt + nameLen + 1);
    auto* node = static_cast<TreeNode*>(ArenaAlloc(arena, bytes));
    if (!node) return nullptr;
    node->next = nullptr;
    node->children = nullptr;
    node->name = reinterpret_cast<char*>(node) + nameAt;
    memcpy(node->name, entry.name, nameLen);
    node->name[nameLen] = 0;
    node->size = static_cast<int32_t>(std::clamp<int64_t>(entry.size, INT32_MIN, INT32_MAX));
    node->inode = entry.inode;
    // Before 1970 counts as 1970, past 2106 as 2106: the order by time
    // stays right at both ends.
    node->modTime = static_cast<uint32_t>(std::clamp<int64_t>(entry.modTime, 0, UINT32_MAX));
    node->walkFlags = 0;
    node->attr = static_cast<uint8_t>(entry.attr);
    return node;
}

// Lists the level whose listing path fills st->path up to len into *list:
// the files the mask selects, then every directory (or, for a mask of every
// name, all entries in listing order).  Returns 0 or an error kind.
static int ListLevel(ReadState* st, size_t len, TreeNode** list)
{
    DirSearch search;
    int rc = DirOpen(st->path, &search);
    // A directory that is gone by now simply holds nothing.
    if (rc == PERR_NOT_FOUND || rc == PERR_NOT_DIR) return 0;
    if (rc < 0) return rc;

    TreeNode* files = nullptr;
    TreeNode** filesTail = &files;
    TreeNode* dirs = nullptr;
    TreeNode** dirsTail = &dirs;
    FsKind kind = FS_UNKNOWN;
    DirEntry entry;
    // Entries read, handed to the progress line now and then.
    uint64_t counted = 0;
    while ((rc = DirNext(&search, &entry)) == 0) {
        if (st->noDots && IsDots(entry.name)) continue;
        // Every link of a folder walked, whatever the mask: a rename may
        // break any of them.
        if ((entry.attr & FILE_LINK) && st->links) NoteFoundLink(st->links, st->path, len, entry.name);
        bool isDir = (entry.attr & FILE_DIRECTORY) != 0;
        bool separate = isDir && !st->everyName;
        if (!isDir && !st->everyName && MatchName(st->mask, entry.name, 0xE1) != 0) continue;
        size_t nameLen = strnlen(entry.name, NAME_MAX_LEN);
        // Every path formed below must fit the walk's path buffer: the
        // entry's own, and a directory's listing path with its '/'.
        if (len + nameLen + (isDir ? 1 : 0) >= PATH_BUF) {
            rc = PERR_NAME_TOO_LONG;
            break;
        }
        TreeNode* node = NewNode(st->arena, entry, nameLen);
        if (!node) {
            rc = PERR_NO_MEMORY;
            break;
        }
        if (kind == FS_UNKNOWN) kind = QueryFsKind(st->path, &search);
        if (kind == FS_LOWER_CASES) LowerCaseName(node->name);
        TreeNode*** tail = separate ? &dirsTail : &filesTail;
        **tail = node;
        *tail = &node->next;
        if (ProgressCounting() && ++counted == READ_BATCH) {
            AddProgressRead(counted);
            counted = 0;
        }
    }
    DirClose(&search);
    AddProgressRead(counted);
    if (rc < 0) return rc;
    *filesTail = dirs;
    *list = files;
    return 0;
}

// Reads one level and then, with READ_RECURSE, descends into each of its
// directories in list order.
static int ReadLevel(ReadState* st, size_t len, TreeNode** list)
{
    int rc = ListLevel(st, len, list);
    if (rc < 0 || !st->recurse) return rc;
    for (TreeNode* node = *list; node; node = node->next) {
        if (!(node->attr & FILE_DIRECTORY) || IsDots(node->name)) continue;
        size_t nameLen = strlen(node->name);
        memcpy(st->path + len, node->name, nameLen);
        st->path[len + nameLen] = '/';
        st->path[len + nameLen + 1] = 0;
        rc = ReadLevel(st, len + nameLen + 1, &node->children);
        st->path[len] = 0;
        if (rc < 0) return rc;
    }
    return 0;
}

// ---- Reading on several threads ----------------------------------------------
//
// With workers, the directories below the top level are listed by as many
// readers at once, each into an arena of its own.  Each level is still read
// whole before anything is done with it, and its nodes hang where they
// would with one reader, so the tree is the same.  A listing that fails
// fails the whole read, as with one reader: with the error of the first
// such directory in the walk's order, whichever reader met it first (so
// the others read on, as one reader would have read every directory
// before that one).

namespace {

struct PendingLevel {
    TreeNode* dir;
    std::string path;   // its listing path, ending in '/'
};

struct SharedRead {
    std::mutex lock;
    std::condition_variable changed;
    std::vector<PendingLevel> pending;
    int busy = 0;
    std::unordered_map<const TreeNode*, int> failed;
};

// Adds the directories of list, listed under path, to what is read.
void AddLevels(SharedRead* shared, TreeNode* list, const char* path, size_t len)
{
    std::vector<PendingLevel> found;
    for (TreeNode* node = list; node; node = node->next) {
        if (!(node->attr & FILE_DIRECTORY) || IsDots(node->name)) continue;
        std::string below(path, len);
        below += node->name;
        below += '/';
        found.push_back({node, std::move(below)});
    }
    if (found.empty()) return;
    {
        std::lock_guard<std::mutex> hold(shared->lock);
        for (PendingLevel& level : found) shared->pending.push_back(std::move(level));
    }
    shared->changed.notify_all();
}

void ReadLevels(SharedRead* shared, ReadState* st)
{
    std::unique_lock<std::mutex> hold(shared->lock);
    for (;;) {
        shared->changed.wait(hold, [&] {
            return !shared->pending.empty() || shared->busy == 0;
        });
        if (shared->pending.empty()) break;
        PendingLevel level = std::move(shared->pending.back());
        shared->pending.pop_back();
        shared->busy++;
        hold.unlock();
        size_t len = level.path.size();
        memcpy(st->path, level.path.c_str(), len + 1);
        int rc = ListLevel(st, len, &level.dir->children);
        if (rc == 0) AddLevels(shared, level.dir->children, st->path, len);
        hold.lock();
        shared->busy--;
        if (rc < 0) shared->failed[level.dir] = rc;
        shared->changed.notify_all();
    }
}

// The error of the first directory of list, in the walk's order, whose
// listing failed; 0 when none did.
int FirstFailure(const SharedRead& shared, const TreeNode* list)
{
    for (const TreeNode* node = list; node; node = node->next) {
        if (!(node->attr & FILE_DIRECTORY)) continue;
        auto it = shared.failed.find(node);
        if (it != shared.failed.end()) return it->second;
        if (int rc = FirstFailure(shared, node->children)) return rc;
    }
    return 0;
}

// Reads the levels below the top list of tree with readers threads (the
// calling one among them).  Returns 0 or an error kind.
int ReadBelow(DirTree* tree, const ReadState* top, size_t len, int readers)
{
    SharedRead shared;
    AddLevels(&shared, tree->top, top->path, len);
    std::vector<ReadState*> states;
    std::vector<std::thread> threads;
    for (int i = 0; i < readers; i++) {
        auto* st = static_cast<ReadState*>(malloc(sizeof(ReadState)));
        if (!st) break;
        *st = *top;
        st->arena = i == 0 ? &tree->arena : &tree->more[i - 1];
        states.push_back(st);
    }
    int rc = states.empty() ? PERR_NO_MEMORY : 0;
    for (size_t i = 1; i < states.size(); i++) {
        try {
            threads.emplace_back(ReadLevels, &shared, states[i]);
        } catch (...) {
            break;   // fewer readers read it all the same
        }
    }
    if (!states.empty()) ReadLevels(&shared, states[0]);
    for (std::thread& thread : threads) thread.join();
    for (ReadState* st : states) free(st);
    if (rc == 0 && !shared.failed.empty()) rc = FirstFailure(shared, tree->top);
    return rc;
}

}  // namespace

// Whether dir ends with a separator, so that a name can follow directly.
static bool EndsWithSeparator(const char* dir, size_t len)
{
    if (len == 0) return true;
    // The last byte counts only when it is not a later byte of a character
    // of several bytes.
    size_t i = 0, last = 0;
    while (i < len) {
        last = i;
        i += static_cast<size_t>(StepLen(dir + i));
    }
    if (last != len - 1) return false;
    char c = dir[last];
    // '\' and ':' are ordinary bytes of a Linux name.
    return c == '/';
}

DirTree* ReadTree(const char* dir, const char* mask, int options, int* error, int readers, LinkSink* links)
{
    size_t len = strlen(dir);
    if (len >= PATH_BUF - 1) {
        *error = PERR_NAME_TOO_LONG;
        return nullptr;
    }
    auto* st = static_cast<ReadState*>(malloc(sizeof(ReadState)));
    auto* tree = static_cast<DirTree*>(calloc(1, sizeof(DirTree)));
    if (!st || !tree) {
        free(st);
        free(tree);
        *error = PERR_NO_MEMORY;
        return nullptr;
    }
    st->arena = &tree->arena;
    st->mask = mask;
    st->everyName = strcmp(mask, "*.*") == 0 || strcmp(mask, "*") == 0;
    st->noDots = (options & READ_NODOTS) != 0;
    st->recurse = (options & READ_RECURSE) != 0;
    st->links = links;
    memcpy(st->path, dir, len);
    if (!EndsWithSeparator(dir, len)) st->path[len++] = '/';
    st->path[len] = 0;

    // Past a few, more readers only help where each listing waits on a
    // server.
    if (readers > READERS_LOCAL_MAX && !WaitsOnLink(dir)) readers = READERS_LOCAL_MAX;
    if (readers > READERS_MAX) readers = READERS_MAX;
    int rc;
    if (readers > 1 && st->recurse) {
        rc = ListLevel(st, len, &tree->top);
        if (rc == 0) rc = ReadBelow(tree, st, len, readers);
    } else {
        rc = ReadLevel(st, len, &tree->top);
    }
    free(st);
    if (rc < 0) {
        FreeTree(tree);
        *error = rc;
        return nullptr;
    }
    return tree;
}

TreeNode* TreeTop(DirTree* tree) { return tree ? tree->top : nullptr; }

void FreeTree(DirTree* tree)
{
    if (!tree) return;
    ArenaRelease(&tree->arena);
    for (Arena& arena : tree->more) ArenaRelease(&arena);
    free(tree);
}
