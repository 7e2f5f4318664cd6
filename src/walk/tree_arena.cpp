// The tree arena: nodes and names are carved out of blocks, so a tree of a
// million entries costs a few dozen blocks instead of two million heap
// blocks.  A small tree stays in small heap blocks that grow from 4 KiB; a
// tree that outgrows them goes on in blocks that the system maps in one
// piece (see MapMemoryBlock), since touching tens of megabytes page by
// page would cost more than reading the tree.  The first of them are of
// ordinary pages, made present a slice at a time as the arena reaches
// them; only an arena past SMALL_PAGED_BYTES takes blocks of large pages,
// each present whole at once: its last block's unused part is then small
// beside what the arena holds, where for a tree of a hundred thousand
// entries the unused parts of each reader's last large block were a
// third of the run's memory.
#include "walk/tree.h"

#include <cstdlib>
#include <cstring>

struct ArenaBlock {
    ArenaBlock* next;
    size_t mappedSize;   // 0 for a heap block
};

constexpr size_t ARENA_ALIGN = alignof(TreeNode);
constexpr size_t FIRST_BLOCK = 4096;
constexpr size_t LARGEST_HEAP_BLOCK = 64 << 10;
constexpr size_t SMALL_PAGED_BYTES = 4 * MEMORY_BLOCK_SIZE;
constexpr size_t PREPARE_SLICE = 64 << 10;

static size_t AlignUp(size_t n) { return (n + ARENA_ALIGN - 1) & ~(ARENA_ALIGN - 1); }

// A new block of about blockSize bytes, at least minSize, mapped in large
// pages or not when it is mapped; null when memory runs out.
static ArenaBlock* NewBlock(size_t blockSize, size_t minSize, bool large, size_t* gotSize)
{
    if (blockSize < minSize) blockSize = minSize;
    if (blockSize > LARGEST_HEAP_BLOCK) {
        size_t mapped = (blockSize + MEMORY_BLOCK_SIZE - 1) / MEMORY_BLOCK_SIZE * MEMORY_BLOCK_SIZE;
        if (auto* block = static_cast<ArenaBlock*>(MapMemoryBlock(mapped, large))) {
            block->mappedSize = mapped;
            *gotSize = mapped;
            return block;
        }
        // No mapping to be had: the heap may still have room.
    }
    auto* block = static_cast<ArenaBlock*>(malloc(blockSize));
    if (!block) return nullptr;
    block->mappedSize = 0;
    *gotSize = blockSize;
    return block;
}

// Makes the arena's block present past what the next size bytes need, a
// slice at a time.
static void PrepareFor(Arena* arena, size_t size)
{
    char* want = arena->cur + size;
    char* ready = arena->ready;
    while (ready < want) ready += PREPARE_SLICE;
    if (ready > arena->end) ready = arena->end;
    PrepareMemoryBlock(arena->ready, static_cast<size_t>(ready - arena->ready));
    arena->ready = ready;
}

void* ArenaAlloc(Arena* arena, size_t size)
{
    size = AlignUp(size);
    if (!arena->cur || static_cast<size_t>(arena->end - arena->cur) < size) {
        size_t header = AlignUp(sizeof(ArenaBlock));
        size_t blockSize = 0;
        bool large = arena->mappedBytes >= SMALL_PAGED_BYTES;
        ArenaBlock* block =
            NewBlock(arena->nextSize ? arena->nextSize : FIRST_BLOCK, header + size, large, &blockSize);
        if (!block) return nullptr;
        block->next = arena->blocks;
        arena->blocks = block;
        arena->cur = reinterpret_cast<char*>(block) + header;
        arena->end = reinterpret_cast<char*>(block) + blockSize;
        // A block of ordinary pages is made present from its start, slice by
        // slice; any other block is present whole.
        arena->ready = block->mappedSize && !large ? reinterpret_cast<char*>(block) : arena->end;
        arena->mappedBytes += block->mappedSize;
        // Heap blocks double up to the largest; then every block is one
        // mapped block.
        arena->nextSize = blockSize >= LARGEST_HEAP_BLOCK ? MEMORY_BLOCK_SIZE : blockSize * 2;
    }
    if (arena->cur + size > arena->ready) PrepareFor(arena, size);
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
        if (block->mappedSize) {
            UnmapMemoryBlock(block, block->mappedSize);
        } else {
            free(block);
        }
        block = next;
    }
    *arena = Arena{};
}
