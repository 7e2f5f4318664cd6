// The directory tree walker: resolves a target into a directory and a mask,
// reads and sorts its tree, and presents every entry to a callback.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/platform.h"

// Walk flags.
constexpr uint16_t NODE_FIRST = 1;
constexpr uint16_t NODE_LAST = 2;
constexpr uint16_t NODE_DIRMATCH = 4;

// Reader options.
constexpr int READ_RECURSE = 0x4000;
constexpr int READ_NODOTS = 0x8000;

// One directory entry.  A run holds every node of its tree at once, so the
// node is kept small: the size in the signed 32 bits that sorting by size
// compares (larger files count as 2 GiB; the walk's own order never asks
// about sizes, and a listing of kinds only leaves them 0), the time in the
// unsigned 32 bits that sorting by time compares, the walk flags, which
// need three bits, in 16.  The name as listed begins in the node's last
// bytes (nameHead) and goes on past it in the tree's arena: a node with a
// short name is 48 bytes in all.  name points there, or, once the walk has
// given the entry a longer name, to that name.
struct TreeNode {
    TreeNode* next;
    TreeNode* children;
    char* name;
    uint64_t inode;     // as listed: recorded with a rename, so undo knows the entry; 0 unknown
    int32_t size;
    uint32_t modTime;   // seconds since 1970-01-01 00:00 UTC, clamped to 32 bits
    uint16_t walkFlags;
    uint8_t attr;
    char nameHead[5];
};
static_assert(sizeof(TreeNode) == 48, "a node per entry: keep it small");

struct DirTree;
struct ListSort;
struct ListPlace;
struct WalkPool;
struct WalkShared;
struct LinkSink;

// The per-entry callback, with the context its walker was given: 0 go on,
// negative pass over the rest of the target, positive end the run with
// that code (the callback keeps what is to be said).  node is null only
// for the empty target.
typedef int (*EntryCallback)(void* context, const char* path, const TreeNode* node);

// Called with the callback's context when a walker's walk of a list ends,
// whole or cut short, on the walker's thread and before its report part is
// closed: what the report of the entries presented left open is finished
// there, in the walk's order.
typedef void (*WalkEndCallback)(void* context);

// A bump allocator over a chain of big blocks.  Everything allocated from
// it is released at once by ArenaRelease; nothing is freed singly.
struct ArenaBlock;
struct Arena {
    ArenaBlock* blocks;
    char* cur;
    char* end;
    char* ready;          // the block is present up to here
    size_t nextSize;
    size_t mappedBytes;   // in mapped blocks so far
};

// What one worker's walk keeps while it presents entries: the entry in
// hand, its path, the list it stands in and how that list was sorted.  A
// run has one walker per worker; each is used by one thread at a time and
// passed to everything that asks the walk about the entry in hand.
struct Walker {
    EntryCallback callback = nullptr;
    WalkEndCallback walkEnded = nullptr;   // may be null
    void* context = nullptr;
    // Set while a pool of workers walks: a directory's contents may then be
    // handed to an idle worker instead of being walked here.
    WalkPool* pool = nullptr;
    WalkShared* shared = nullptr;      // what the workers of one target share
    const char* mask = nullptr;        // the target's mask
    char path[PATH_BUF] = "";          // the full path of the entry presented
    TreeNode* presented = nullptr;     // the node being presented
    ListPlace* place = nullptr;        // the list it stands in
    ListSort* sort = nullptr;          // the target's list sort, made by the walk
    // Whether the walk sorts each children list before walking it; off below
    // a list that could not be sorted, whose lists below keep their order too.
    bool sortingLists = false;
    // Whether the sort showed that the list about to be walked has no two
    // names equal without case; WalkList takes it over.
    bool nextListDistinct = false;
    // Below a directory renamed during the walk, the entries' paths as they
    // were read, which selection goes by: readPath holds the directory part
    // of the list being walked in its first readLen bytes.  readLen is -1
    // while no directory above has been renamed, and path is that path.
    int readLen = -1;
    char readPath[PATH_BUF] = "";
    // The name the presented entry was read under, once it has been renamed,
    // and whether its contents are still reached under that name (a check
    // run only noted the new one).
    char readName[NAME_BUF] = "";
    bool presentedRenamed = false;
    bool presentedPathKept = false;
    // Holds new names longer than the ones they replace, for one target.
    Arena renamedNames = {};
    // Set when nothing the user sees depends on the order of a list's
    // entries as long as no two of its names are equal without case (no
    // report line per entry, no check mode, no long names): such a list is
    // then walked in the order it was listed in, which on a hashed
    // directory costs its renames less than the order of names.
    bool listingOrder = false;
    std::vector<TreeNode*> listed;      // the order of the list being sorted
    // Where the trees this walker reads note their symbolic links (null:
    // nowhere); owned by the run.
    LinkSink* links = nullptr;
};

// Resolves target, reads, sorts and walks its tree with walker's callback
// (and, given pool, on its workers too); with recursive (-r) every level
// below a directory named, else the directory itself as an entry.  Returns
// 0, or the value with which a callback stopped the walk; failures to
// resolve or read are reported on standard error and give 0.
int WalkTarget(Walker& walker, const char* target, bool recursive, WalkPool* pool = nullptr);

// Resolves path into the absolute directory dirOut (PATH_BUF bytes) and the
// mask maskOut (PATH_BUF bytes); either may be null.  Returns 0, or a
// negative error kind with neither output written.
int SplitTarget(const char* path, char* dirOut, char* maskOut);

// The most threads that read one tree on a file system that waits on a
// link (as many as the workers), and on any other.
constexpr int READERS_MAX = 64;
constexpr int READERS_LOCAL_MAX = 8;

// The workers a run starts unless --jobs says, where a target lies on a
// file system that waits on a link: there every step is a round trip to a
// server and a worker mostly sleeps on its request, so many of them keep
// the link busy.  Linux renames in one folder one at a time (the rename
// holds the folder's lock until the server answers), so the renames in
// flight are those of as many folders; see docs/BENCHMARKS.md, "Many
// workers on a link".
constexpr int LINK_WORKERS = 16;

// Whether the file system that holds dir forwards every step to a server
// (nfs, cifs/smb3, 9p, sshfs and other FUSE file systems that do); the
// type comes from the mount table.  False when it cannot be told.
bool WaitsOnLink(const char* dir);

// The workers a run starts: cpuWorkers, or LINK_WORKERS when more and a
// target's folder lies on a file system that waits on a link.
struct NameNode;
int WorkersForTargets(const NameNode* targets, int cpuWorkers);

// Reads dir (and with READ_RECURSE every directory below it, on up to
// readers threads), noting in links, when given, every symbolic link of
// the folders read that leads to an entry.  Returns the tree, owned by the
// caller and released by FreeTree, or null with *error set to the error
// kind.
DirTree* ReadTree(const char* dir, const char* mask, int options, int* error, int readers = 1,
                  LinkSink* links = nullptr);

// The first node of the tree's top list (null for an empty directory).
TreeNode* TreeTop(DirTree* tree);

// Orders every list of the tree by the key letters of spec ("Fnest").
void SortTree(DirTree* tree, const char* spec);

// The same order, one list at a time: BeginListSort(spec) makes a sort
// (null when memory runs out), SortTreeList sorts *list alone with it and
// returns false when it cannot (no sort, or no memory for the work array:
// the list keeps its order); EndListSort releases the sort.  Each walker
// has its own.  The walk sorts each list as it reaches it, so
// that the nodes are still in the processor's cache when they are
// presented: on a large tree, reading them cold a second time cost more
// than sorting them.  The order is that of SortTree, as a list's order
// depends on its own nodes only.  When distinct is given, SortTreeList sets
// it only when the sort has shown that no two names of the list, files and
// directories together, are equal without case (as the names compare
// before their plain bytes decide); otherwise it clears it.
ListSort* BeginListSort(const char* spec);
bool SortTreeList(ListSort* sort, TreeNode** list, bool* distinct = nullptr);
void EndListSort(ListSort* sort);

// Releases the tree with all its nodes and names.
void FreeTree(DirTree* tree);

// Walks list depth-first: n is the length of the directory part of
// walker.path.  Returns 0, or the first non-zero callback result.
int WalkList(Walker& walker, TreeNode* list, int first, int n);

// Tells the walker that the entry being presented has been renamed to
// newName (a name, not a path), so that the paths of a directory's contents
// are built from its current name.  Call only from inside a callback.
void NoteEntryRenamed(Walker& walker, const char* newName);

// Tells the walker that a check run has given the entry being presented
// newName, a name equal to its own without case: later look-ups by
// NameHeldBySibling of a name equal to their own entry's without case find
// it under newName (when the look-up for newName found no other entry equal
// to it without case, none will ask, and nothing is noted), while its
// contents are still reached under the name it was read under.  Call only
// from a callback.
void NoteNameTaken(Walker& walker, const char* newName);

// Whether an entry of the presented entry's list, other than that entry, is
// named exactly name.  Call only from inside a callback.  A name equal to
// the entry's own without case costs a look at its few neighbours, since
// the walk's order keeps such names together; any other name costs a look
// through the whole list.  length is strlen(name); a caller that has it
// saves counting it again.
bool NameHeldBySibling(Walker& walker, const char* name, size_t length);
inline bool NameHeldBySibling(Walker& walker, const char* name)
{
    return NameHeldBySibling(walker, name, strlen(name));
}

// The path that selects the entry being presented: path itself, unless path
// is walker.path and a directory above the entry was renamed during the walk;
// then the entry's path as it was read, which exclusions are written for.
// Valid during a callback.
const char* PathAsRead(const Walker& walker, const char* path);

// Makes walker ready for a new target: forgets the entry in hand and
// releases the names it gave renamed entries.
void ResetWalker(Walker& walker);

// Forgets the file-system kinds noted per device (for tests).
void ResetFsKindCache();

// ---- Workers -------------------------------------------------------------

// Starts count threads, each walking with its own walker (which lives as
// long as the pool).  Null when no thread can be started.  A target on a
// file system that does not wait on a link is walked by at most
// localCount of them (0: all), unless every one is asked for (allAlways,
// as --jobs does).
WalkPool* StartWalkPool(Walker* const* walkers, int count, int localCount = 0, bool allAlways = false);

// How many workers of pool walk a target in dir (1 for no pool): all of
// them on a file system that waits on a link, else the pool's local count.
int WorkersForDir(WalkPool* pool, const char* dir);

// Ends the threads of the pool; the walkers stay their owner's.
void StopWalkPool(WalkPool* pool);

// How many workers the pool has (1 for none).
int WalkPoolSize(const WalkPool* pool);
