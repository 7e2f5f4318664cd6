// The directory tree walker: resolves a target into a directory and a mask,
// reads and sorts its tree, and presents every entry to a callback.
#pragma once

#include <cstdint>
#include <cstring>

#include "platform/platform.h"

// Walk flags.
constexpr uint16_t NODE_FIRST = 1;
constexpr uint16_t NODE_LAST = 2;
constexpr uint16_t NODE_DIRMATCH = 4;

// Reader options.
constexpr int READ_RECURSE = 0x4000;
constexpr int READ_NODOTS = 0x8000;

// One directory entry.  Nodes and names live in the tree's arena, each name
// right behind its node.  A run holds every node of its tree at once, so the
// node is kept to 40 bytes: the size in 64 bits (files pass 2 GiB), the time
// in the unsigned 32 bits that sorting by time compares, and the walk flags,
// which need three bits, in 16.
struct TreeNode {
    TreeNode* next;
    TreeNode* children;
    char* name;
    int64_t size;
    uint64_t inode;     // as listed: recorded with a rename, so undo knows the entry; 0 unknown
    uint32_t modTime;   // seconds since 1970-01-01 00:00 UTC, clamped to 32 bits
    uint16_t walkFlags;
    uint8_t attr;
};
static_assert(sizeof(TreeNode) == 48, "a node per entry: keep it small");

struct DirTree;

// The per-entry callback: 0 go on, negative stop the target's walk,
// positive end the run through ErrorExit with that code and the path.
// node is null only for the empty target.
typedef int (*EntryCallback)(const char* path, const TreeNode* node);

// The full path of the entry being presented; valid during a callback.
extern char walkPath[PATH_BUF];

// Resolves target, reads, sorts and walks its tree.  Returns 0, or the
// negative value with which the callback stopped the walk; failures to
// resolve or read are reported on standard error and give 0.
int WalkTarget(const char* target, EntryCallback callback);

// Resolves path into the absolute directory dirOut (PATH_BUF bytes) and the
// mask maskOut (PATH_BUF bytes); either may be null.  Returns 0, or a
// negative error kind with neither output written.
int SplitTarget(const char* path, char* dirOut, char* maskOut);

// Reads dir (and with READ_RECURSE every directory below it).  Returns the
// tree, owned by the caller and released by FreeTree, or null with *error
// set to the error kind.
DirTree* ReadTree(const char* dir, const char* mask, int options, int* error);

// The first node of the tree's top list (null for an empty directory).
TreeNode* TreeTop(DirTree* tree);

// Orders every list of the tree by the key letters of spec ("Fnest").
void SortTree(DirTree* tree, const char* spec);

// The same order, one list at a time: after BeginListSort(spec),
// SortTreeList sorts *list alone and returns false when it cannot (no
// memory for the work array: the list keeps its order); EndListSort
// releases the work array.  The walk sorts each list as it reaches it, so
// that the nodes are still in the processor's cache when they are
// presented: on a large tree, reading them cold a second time cost more
// than sorting them.  The order is that of SortTree, as a list's order
// depends on its own nodes only.  When distinct is given, SortTreeList sets
// it only when the sort has shown that no two names of the list, files and
// directories together, are equal without case (as the names compare
// before their plain bytes decide); otherwise it clears it.
void BeginListSort(const char* spec);
bool SortTreeList(TreeNode** list, bool* distinct = nullptr);
void EndListSort();

// Releases the tree with all its nodes and names.
void FreeTree(DirTree* tree);

// Walks list depth-first: n is the length of walkPath's directory part.
// Returns 0, or the first negative callback result.
int WalkList(TreeNode* list, int first, int n, const char* mask, EntryCallback callback);

// Tells the walker that the entry being presented has been renamed to
// newName (a name, not a path), so that the paths of a directory's contents
// are built from its current name.  Call only from inside a callback.
void NoteEntryRenamed(const char* newName);

// Tells the walker that a check run has given the entry being presented
// newName, a name equal to its own without case: later look-ups by
// NameHeldBySibling of a name equal to their own entry's without case find
// it under newName (when the look-up for newName found no other entry equal
// to it without case, none will ask, and nothing is noted), while its
// contents are still reached under the name it was read under.  Call only
// from a callback.
void NoteNameTaken(const char* newName);

// Whether an entry of the presented entry's list, other than that entry, is
// named exactly name.  Call only from inside a callback.  A name equal to
// the entry's own without case costs a look at its few neighbours, since
// the walk's order keeps such names together; any other name costs a look
// through the whole list.  length is strlen(name); a caller that has it
// saves counting it again.
bool NameHeldBySibling(const char* name, size_t length);
inline bool NameHeldBySibling(const char* name) { return NameHeldBySibling(name, strlen(name)); }

// The path that selects the entry being presented: path itself, unless path
// is walkPath and a directory above the entry was renamed during the walk;
// then the entry's path as it was read, which exclusions are written for.
// Valid during a callback.
const char* PathAsRead(const char* path);

// Forgets the file-system kind cache (for tests).
void ResetWalker();
