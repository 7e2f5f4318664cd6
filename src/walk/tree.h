// Inside the walker: the tree handle, the arena that holds a tree's nodes
// and names, and the pieces the walker's files share.
#pragma once

#include <atomic>
#include <cstddef>

#include "walk/walk.h"

// Returns size bytes aligned for a TreeNode, or null when memory runs out.
void* ArenaAlloc(Arena* arena, size_t size);

// Copies name into the arena; null when memory runs out.
char* ArenaCopyName(Arena* arena, const char* name, size_t len);

// Releases every block and leaves the arena empty and usable.
void ArenaRelease(Arena* arena);

// A tree as ReadTree returns it: the arenas own every node and name (the
// first reader's in arena, the others' in more).
struct DirTree {
    Arena arena;
    Arena more[READERS_MAX - 1];
    TreeNode* top;
};

// The map through which the walk's sort compares names before their plain
// bytes decide (the national upper-case map, lead bytes as they are, 0 for
// the end of a name): 256 bytes, valid until EndListSort.
const unsigned char* NameKeyMap(const ListSort* sort);

// Whether that map makes a-z upper case and leaves every other byte as it
// is, no byte but the end of a name becoming 0: then names can be compared
// without case eight bytes at a time.
bool NameKeyMapFoldsAsciiOnly(const ListSort* sort);

// The list being presented and where the walk stands in it, for finding
// an entry by its name (sibling_names.cpp).  The walker fills head, sorted,
// distinct, asciiFold, self and selfLength, clears selfAlone for each entry,
// and clears distinct when it gives the entry another name; the rest
// belongs to the look-up and starts zeroed.
struct ListPlace {
    TreeNode* head;
    TreeNode* self;          // the entry being presented
    size_t selfLength;       // strlen(self->name) while distinct is set
    const unsigned char* keyMap;  // the sort's NameKeyMap
    bool sorted;             // in the walk's order: files first, by name
    bool distinct;           // sorted, and no two names equal without case
    bool asciiFold;          // names compare without case as NameKeyMapFoldsAsciiOnly
    bool started;
    bool dirsPhase;          // the cursors serve a directory, not a file
    TreeNode* fileCursor;    // no file before it equals a name looked up since
    TreeNode* dirCursor;     // the same for directories
    bool selfAlone;          // no other entry equals self's name without case
};

// What the workers walking one target share: the first non-zero result a
// callback gave, after which no worker presents another entry.
struct WalkShared {
    std::atomic<int> result{0};
    void Stop(int value)
    {
        int none = 0;
        result.compare_exchange_strong(none, value);
    }
};

// Sorts *list for walker's walk (see Walker::listingOrder), setting
// walker.nextListDistinct.  Returns false when it cannot be sorted.
bool SortForWalk(Walker& walker, TreeNode** list);

// Whether the contents of dir, a directory just presented, are handed to an
// idle worker of walker's pool: path and readPath (readLen -1: none) of the
// walker say where they are.  Returns false when no worker is idle.
bool HandOffContents(Walker& walker, TreeNode* dir, int pathLen, int readLen);

// Walks the top list of one target on as many as workers of pool's
// workers, writing the report as they make it.  Returns the first non-zero
// callback result.
int WalkOnPool(WalkPool* pool, Walker& walker, TreeNode** top, int pathLen, int workers);
