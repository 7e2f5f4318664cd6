#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <vector>

#include "walk/tree.h"

namespace {

// Blocks handed out by the fake, by address, with their sizes; Map fails
// while refuse is set.  The blocks of ordinary pages asked for, and the
// parts of them made present, by their starts.
std::map<void*, size_t> mapped;
std::map<char*, size_t> smallBlocks;
std::map<char*, char*> prepared;   // start -> end
int largeCount;
int unmapMismatches;
bool refuse;

void* FakeMap(size_t size, bool large)
{
    if (refuse) return nullptr;
    void* block = aligned_alloc(MEMORY_BLOCK_SIZE, size);
    if (block) mapped[block] = size;
    if (block && !large) smallBlocks[static_cast<char*>(block)] = size;
    if (large) largeCount++;
    return block;
}

void FakePrepare(void* at, size_t size)
{
    auto* start = static_cast<char*>(at);
    prepared[start] = start + size;
}

// Whether the size bytes at p, inside a block of ordinary pages, were made
// present before they were handed out; true for any other bytes.
bool PresentIfSmallPaged(const char* p, size_t size)
{
    auto block = smallBlocks.upper_bound(const_cast<char*>(p));
    if (block == smallBlocks.begin()) return true;
    --block;
    if (p >= block->first + block->second) return true;
    auto slice = prepared.upper_bound(const_cast<char*>(p));
    if (slice == prepared.begin()) return false;
    --slice;
    // Slices follow each other without gaps: find the one holding the end.
    const char* last = p + size - 1;
    while (slice != prepared.end() && slice->second <= last) {
        auto next = std::next(slice);
        if (next == prepared.end() || next->first != slice->second) return false;
        slice = next;
    }
    return slice != prepared.end();
}

void FakeUnmap(void* block, size_t size)
{
    auto it = mapped.find(block);
    if (it == mapped.end() || it->second != size) {
        unmapMismatches++;
        return;
    }
    mapped.erase(it);
    free(block);
}

const MemoryOps fakeMemoryOps = {FakeMap, FakeUnmap, FakePrepare};

class ArenaTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        memoryOps = &fakeMemoryOps;
        mapped.clear();
        smallBlocks.clear();
        prepared.clear();
        largeCount = 0;
        unmapMismatches = 0;
        refuse = false;
    }
    void TearDown() override { ResetPlatform(); }

    // Fills the arena with count names of 100 bytes and checks that every
    // one still holds its own bytes.
    static void FillAndCheck(Arena* arena, int count)
    {
        std::vector<char*> names;
        char text[100];
        for (int i = 0; i < count; i++) {
            memset(text, 'a' + i % 26, sizeof text);
            char* copy = ArenaCopyName(arena, text, sizeof text - 1);
            ASSERT_NE(nullptr, copy);
            ASSERT_TRUE(PresentIfSmallPaged(copy, sizeof text)) << i;
            names.push_back(copy);
        }
        for (int i = 0; i < count; i++) {
            ASSERT_EQ(strlen(names[i]), sizeof text - 1);
            ASSERT_EQ(names[i][50], 'a' + i % 26) << i;
        }
    }
};

TEST_F(ArenaTest, LargeTreeGoesOnInMappedBlocksAllGivenBack)
{
    Arena arena{};
    FillAndCheck(&arena, 10);
    EXPECT_TRUE(mapped.empty()) << "a small tree stays on the heap";

    FillAndCheck(&arena, 60000);   // about 6 MiB
    EXPECT_GE(mapped.size(), 3u);
    for (const auto& [block, size] : mapped) EXPECT_EQ(size, MEMORY_BLOCK_SIZE);
    // The first mapped blocks are of ordinary pages, made present as they
    // fill; a tree that goes on past them goes on in large pages.
    EXPECT_EQ(largeCount, 0);
    EXPECT_FALSE(prepared.empty());
    FillAndCheck(&arena, 60000);
    EXPECT_EQ(smallBlocks.size(), 4u);
    EXPECT_GE(largeCount, 1);

    ArenaRelease(&arena);
    EXPECT_TRUE(mapped.empty());
    EXPECT_EQ(unmapMismatches, 0);
    // Released, the arena is empty and can be used again.
    FillAndCheck(&arena, 10);
    ArenaRelease(&arena);
}

TEST_F(ArenaTest, WithoutMappedBlocksTheHeapServes)
{
    refuse = true;
    Arena arena{};
    FillAndCheck(&arena, 30000);
    ArenaRelease(&arena);
    EXPECT_EQ(unmapMismatches, 0);
}

}  // namespace
