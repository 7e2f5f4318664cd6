#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <vector>

#include "walk/tree.h"

namespace {

// Blocks handed out by the fake, by address, with their sizes; Map fails
// while refuse is set.
std::map<void*, size_t> mapped;
int unmapMismatches;
bool refuse;

void* FakeMap(size_t size)
{
    if (refuse) return nullptr;
    void* block = aligned_alloc(MEMORY_BLOCK_SIZE, size);
    if (block) mapped[block] = size;
    return block;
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

const MemoryOps fakeMemoryOps = {FakeMap, FakeUnmap};

class ArenaTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        memoryOps = &fakeMemoryOps;
        mapped.clear();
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
