// Inside the walker: the tree handle, the arena that holds a tree's nodes
// and names, and the pieces the walker's files share.
#pragma once

#include <cstddef>

#include "walk/walk.h"

// A bump allocator over a chain of big blocks.  Everything allocated from
// it is released at once by ArenaRelease; nothing is freed singly.
struct ArenaBlock;
struct Arena {
    ArenaBlock* blocks;
    char* cur;
    char* end;
    size_t nextSize;
};

// Returns size bytes aligned for a TreeNode, or null when memory runs out.
void* ArenaAlloc(Arena* arena, size_t size);

// Copies name into the arena; null when memory runs out.
char* ArenaCopyName(Arena* arena, const char* name, size_t len);

// Releases every block and leaves the arena empty and usable.
void ArenaRelease(Arena* arena);

// A tree as ReadTree returns it: the arena owns every node and name.
struct DirTree {
    Arena arena;
    TreeNode* top;
};

// The map through which the walk's sort compares names before their plain
// bytes decide (the national upper-case map, lead bytes as they are, 0 for
// the end of a name): 256 bytes, valid between BeginListSort and
// EndListSort.
const unsigned char* NameKeyMap();

// Whether that map makes a-z upper case and leaves every other byte as it
// is, no byte but the end of a name becoming 0: then names can be compared
// without case eight bytes at a time.
bool NameKeyMapFoldsAsciiOnly();

// The list being presented and where the walk stands in it, for finding
// an entry by its name (sibling_names.cpp).  The walker fills head, sorted,
// distinct, asciiFold, self and selfLength, clears selfAlone for each entry,
// and clears distinct when it gives the entry another name; the rest
// belongs to the look-up and starts zeroed.
struct ListPlace {
    TreeNode* head;
    TreeNode* self;          // the entry being presented
    size_t selfLength;       // strlen(self->name) while distinct is set
    bool sorted;             // in the walk's order: files first, by name
    bool distinct;           // sorted, and no two names equal without case
    bool asciiFold;          // names compare without case as NameKeyMapFoldsAsciiOnly
    bool started;
    bool dirsPhase;          // the cursors serve a directory, not a file
    TreeNode* fileCursor;    // no file before it equals a name looked up since
    TreeNode* dirCursor;     // the same for directories
    bool selfAlone;          // no other entry equals self's name without case
};
extern ListPlace* currentPlace;

// Forgets the file-system kinds noted per device.
void ResetFsKindCache();
