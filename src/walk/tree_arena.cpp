// The tree arena: nodes and names are carved out of blocks that grow from
// a few kilobytes to a megabyte, so a tree of a million entries costs a few
// dozen heap blocks instead of two million.
#include "walk/tree.h"

#include <cstdlib>
#include <cstring>

struct ArenaBlock {
    ArenaBlock* next;
};

constexpr size_t ARENA_ALIGN = alignof(TreeNode);
constexpr size_t FIRST_BLOCK = 4096;
constexpr size_t LARGEST_BLOCK = 1 << 20;

static size_t AlignUp(size_t n) { return (n + ARENA_ALIGN - 1) & ~(ARENA_ALIGN - 1); }

void* ArenaAlloc(Arena* arena, size_t size)
{
    size = AlignUp(size);
    if (!arena->cur || static_cast<size_t>(arena->end - arena->cur) < size) {
        // Small trees (one target of a few names) stay in one small block.
        size_t blockSize = arena->nextSize ? arena->nextSize : FIRST_BLOCK;
        size_t header = AlignUp(sizeof(ArenaBlock));
        if (blockSize < header + size) blockSize = header + size;
        auto* block = static_cast<ArenaBlock*>(malloc(blockSize));
        if (!block) return nullptr;
        block->next = arena->blocks;
        arena->blocks = block;
        arena->cur = reinterpret_cast<char*>(block) + header;
        arena->end = reinterpret_cast<char*>(block) + blockSize;
        arena->nextSize = blockSize * 2 > LARGEST_BLOCK ? LARGEST_BLOCK : blockSize * 2;
    }
    void* p = arena->cur;
    arena->cur += size;
    return p;
}

char* ArenaCopyName(Arena* arena, const char* name, size_t len)
{
    auto* copy = static_cast<char*>(ArenaAlloc(arena, len + 1));
    if (!copy) return nullptr;
    memcpy(copy, name, len);
    copy[len] = 0;
    return copy;
}

void ArenaRelease(Arena* arena)
{
    ArenaBlock* block = arena->blocks;
    while (block) {
        ArenaBlock* next = block->next;
        free(block);
        block = next;
    }
    *arena = Arena{};
}
