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

// Forgets the file-system kinds noted per device.
void ResetFsKindCache();
