// Memory blocks on Linux: anonymous mappings aligned to 2 MiB.  A large
// block is one the system may back with large pages (transparent huge
// pages, asked for with MADV_HUGEPAGE), filled in at once
// (MADV_POPULATE_WRITE) instead of one fault per page on first touch.  A
// block of ordinary pages is refused large pages (MADV_NOHUGEPAGE, for a
// system that gives them unasked) and filled in a slice at a time by
// Prepare.  All these requests are only hints: where the system refuses
// them the block is an ordinary mapping, faulted in as it is touched.
#include <cstdint>
#include <sys/mman.h>

#include "platform/platform.h"

#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23
#endif

namespace {

void* LinuxMap(size_t size, bool large)
{
    if (size == 0 || size % MEMORY_BLOCK_SIZE != 0) return nullptr;
    // Map one block more than needed and trim it to the aligned part.
    size_t span = size + MEMORY_BLOCK_SIZE;
    void* raw = mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED) return nullptr;
    auto start = reinterpret_cast<uintptr_t>(raw);
    uintptr_t aligned = (start + MEMORY_BLOCK_SIZE - 1) & ~(uintptr_t{MEMORY_BLOCK_SIZE} - 1);
    size_t head = aligned - start;
    size_t tail = span - head - size;
    if (head) munmap(raw, head);
    if (tail) munmap(reinterpret_cast<char*>(aligned + size), tail);
    void* block = reinterpret_cast<void*>(aligned);
    if (large) {
        madvise(block, size, MADV_HUGEPAGE);
        madvise(block, size, MADV_POPULATE_WRITE);
    } else {
        madvise(block, size, MADV_NOHUGEPAGE);
    }
    return block;
}

void LinuxPrepare(void* at, size_t size) { madvise(at, size, MADV_POPULATE_WRITE); }

void LinuxUnmap(void* block, size_t size)
{
    if (block) munmap(block, size);
}

}  // namespace

const MemoryOps linuxMemoryOps = {LinuxMap, LinuxUnmap, LinuxPrepare};
