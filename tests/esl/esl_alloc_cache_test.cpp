/*
 * Pins down the layout and page handling of the block cache: strides and page sizes, which free
 * block comes next, when pages are kept or given back, and the checks that make a wrong free()
 * fatal. The tests work on the returned addresses themselves, down to the index byte in front of a
 * block.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <set>
#include <vector>

#include "esl/esl_alloc_cache.h"
#include "esl/esl_os.h"

namespace {

TEST(EslAllocCache, StrideLeavesRoomForTheIndexByteAndKeepsAlignment)
{
    // The stride is the size plus one index byte, rounded up to the alignment: 16 + 1 gives 24 at
    // alignment 8. 24/15 gives 32, not 30, so 15 acts as 16; 20/64 gives 32, so large alignments
    // are capped.
    struct Case
    {
        size_t size, alignment, stride;
    } cases[] = {
        {16, 8, 24},  {16, 1, 17},  {16, 0, 17},  {10, 3, 12}, {16, 2, 18},
        {24, 15, 32}, {16, 16, 32}, {20, 64, 32}, {1, 8, 8},
    };
    for (const Case& c : cases)
    {
        ESL_Alloc_Cache cache(c.size, c.alignment);
        EXPECT_EQ(c.stride, cache.stride()) << c.size << "/" << c.alignment;
        EXPECT_EQ(c.stride * 32 + 32, cache.page_size());
    }
}

TEST(EslAllocCache, KeepsOneSparePageAndGivesBackTheRest)
{
    ESL_Alloc_Cache cache(16, 8);
    EXPECT_EQ(24u, cache.stride());
    EXPECT_EQ(800u, cache.page_size());

    std::vector<void*> blocks;
    // A page holds 32 blocks, so the 33rd needs a second page.
    for (int i = 0; i < 33; ++i)
    {
        void* b = cache.alloc();
        EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(b) % 8);
        std::memset(b, 0xA5, 16);
        blocks.push_back(b);
    }
    EXPECT_EQ(2u, cache.pages());
    EXPECT_EQ(33u, std::set<void*>(blocks.begin(), blocks.end()).size());

    for (void* b : blocks)
        cache.free(b);
    EXPECT_EQ(1u, cache.pages());
    EXPECT_TRUE(cache.has_spare());

    // The spare serves the next allocation without a new page.
    cache.free(cache.alloc());
    EXPECT_EQ(1u, cache.pages());
}

TEST(EslAllocCache, HandsOutTheLowestFreeBlockOfTheFirstFreePage)
{
    ESL_Alloc_Cache cache(8, 8);
    char* first = static_cast<char*>(cache.alloc());
    char* second = static_cast<char*>(cache.alloc());
    char* third = static_cast<char*>(cache.alloc());
    EXPECT_EQ(first + cache.stride(), second);
    cache.free(second);
    // The blocks on both sides are still in use, so second is the lowest free one.
    EXPECT_EQ(second, cache.alloc());
    cache.free(first);
    cache.free(second);
    cache.free(third);
}

TEST(EslAllocCache, LeakedPagesAreReportedAndLeftAlone)
{
    void* block;
    testing::internal::CaptureStderr();
    {
        ESL_Alloc_Cache cache(16, 8);
        block = cache.alloc();
    }
    EXPECT_EQ("ESL_Alloc_Cache - 1 block(s) of 800 bytes leaked\n", testing::internal::GetCapturedStderr());
    // The page is still ours: give it back the way the cache got it.
    ESL_OS::free(static_cast<char*>(block) - 32);
}

TEST(EslAllocCacheDeathTest, FreeingABlockTwiceIsFatal)
{
    ESL_Alloc_Cache cache(16, 8);
    // Keeps the page in use while b is freed twice.
    void* kept = cache.alloc();
    void* b = cache.alloc();
    cache.free(b);
    EXPECT_DEATH(cache.free(b), "\\(pm->map_ & \\(1U << idx\\)\\) == 0");
    cache.free(kept);
}

TEST(EslAllocCacheDeathTest, ABadIndexByteIsFatal)
{
    ESL_Alloc_Cache cache(16, 8);
    char* b = static_cast<char*>(cache.alloc());
    // Valid indexes are 0 to 31, so 32 is the first bad one. The death happens in a child process;
    // here the byte must go back to 0, the index of a page's first block, before the real free.
    b[-1] = 32;
    EXPECT_DEATH(cache.free(b), "idx < AC_COUNT");
    b[-1] = 0;
    cache.free(b);
}

} // namespace
