// The string manager's pools and guards, and the memory core beneath it.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

#include "esl/esl_exception.h"
#include "esl/esl_malloc_allocator.h"
#include "esl/esl_object_manager.h"
#include "esl/esl_os.h"
#include "esl/esl_string_manager.h"

using ::testing::HasSubstr;

namespace {

// One call of the manager's hook, stored with its arguments so that whole sequences of block
// movements can be compared in order.
struct Block_Event
{
    int operation;
    void* block;
    size_t size;
    bool operator==(const Block_Event&) const = default;
};

// The hook is a plain function without a context argument, so it finds the active recorder's
// vector through this pointer. It is set only while a Block_Recorder lives, and record_event does
// not check it for null.
std::vector<Block_Event>* recorded_events = nullptr;

void record_event(int operation, void* block, size_t size)
{
    recorded_events->push_back({operation, block, size});
}

// Records every block movement while it lives.
class Block_Recorder
{
public:
    Block_Recorder()
    {
        // The target must be in place before the hook is installed, since the next block movement
        // writes through it. The destructor undoes the two steps in the opposite order for the
        // same reason.
        recorded_events = &events;
        previous_ = ESL_String_Manager::set_hook(record_event);
    }
    ~Block_Recorder()
    {
        ESL_String_Manager::set_hook(previous_);
        recorded_events = nullptr;
    }

    std::vector<Block_Event> events;

private:
    ESL_String_Manager::Hook previous_;
};

constexpr int FROM_POOL = ESL_String_Manager::BLOCK_FROM_POOL;
constexpr int TO_POOL = ESL_String_Manager::BLOCK_TO_POOL;
constexpr int FROM_SYSTEM = ESL_String_Manager::BLOCK_FROM_SYSTEM;
constexpr int TO_SYSTEM = ESL_String_Manager::BLOCK_TO_SYSTEM;

} // namespace

TEST(ESL_String_Manager_Test, blocks_up_to_312_bytes_are_pooled_and_larger_ones_are_not)
{
    // Empties the pools, so the first request for 312 bytes has to go to the system.
    ESL_String_Manager::purge();
    Block_Recorder recorder;

    void* small = ESL_String_Manager::alloc_block(312);
    ESL_String_Manager::free_block(small, 312);
    void* again = ESL_String_Manager::alloc_block(312);
    ESL_String_Manager::free_block(again, 312);
    void* big = ESL_String_Manager::alloc_block(320);
    ESL_String_Manager::free_block(big, 320);

    EXPECT_EQ(again, small);
    EXPECT_EQ(recorder.events, (std::vector<Block_Event>{
                                   {FROM_SYSTEM, small, 312},
                                   {TO_POOL, small, 312},
                                   {FROM_POOL, small, 312},
                                   {TO_POOL, small, 312},
                                   {FROM_SYSTEM, big, 320},
                                   {TO_SYSTEM, big, 320},
                               }));
}

TEST(ESL_String_Manager_Test, purge_gives_every_pooled_block_back)
{
    ESL_String_Manager::purge();
    void* a = ESL_String_Manager::alloc_block(8);
    void* b = ESL_String_Manager::alloc_block(8);
    void* c = ESL_String_Manager::alloc_block(304);
    // The pool for one size works as a stack: a goes in before b, so the purge returns b before a.
    // The 8-byte pool is emptied before the 304-byte one.
    ESL_String_Manager::free_block(a, 8);
    ESL_String_Manager::free_block(b, 8);
    ESL_String_Manager::free_block(c, 304);

    Block_Recorder recorder;
    ESL_String_Manager::purge();

    EXPECT_EQ(recorder.events, (std::vector<Block_Event>{{TO_SYSTEM, b, 8}, {TO_SYSTEM, a, 8}, {TO_SYSTEM, c, 304}}));
}

TEST(ESL_String_Manager_Test, blocks_are_aligned_for_pointers_and_64_bit_counts)
{
    for (size_t size : {8, 16, 24, 32, 312, 320, 4096})
    {
        void* block = ESL_String_Manager::alloc_block(size);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % 16, 0u) << size;
        // Writing every usable byte must leave the guards around the block intact, or free_block
        // would end the process.
        std::memset(block, 0xab, size);
        ESL_String_Manager::free_block(block, size);
    }
}

TEST(ESL_String_Manager_Test, set_hook_returns_the_previous_hook)
{
    // No block may move until the original hook is back, because record_event would write through
    // recorded_events, which is null here.
    ESL_String_Manager::Hook original = ESL_String_Manager::set_hook(record_event);
    EXPECT_EQ(ESL_String_Manager::set_hook(original), &record_event);
}

// The expected conditions show the layout: a 32-bit copy of the size sits just before the block
// and the pattern 0x78787878 just after it. Each statement runs in a child process, so the damage
// does not reach this one.
TEST(ESL_String_Manager_Death_Test, damaged_or_misused_blocks_end_the_process)
{
    // Each case breaks one rule of a block's life; each must be caught at once.
    EXPECT_DEATH(
        {
            char* p = static_cast<char*>(ESL_String_Manager::alloc_block(32));
            p[32] = 0;
            ESL_String_Manager::free_block(p, 32);
        },
        HasSubstr("*(ESL_UINT32*)(p + size) == 0x78787878"));
    // At 400 bytes the block is above the pooled sizes, which shows that unpooled blocks are
    // guarded too.
    EXPECT_DEATH(
        {
            char* p = static_cast<char*>(ESL_String_Manager::alloc_block(400));
            p[400] = 0;
            ESL_String_Manager::free_block(p, 400);
        },
        HasSubstr("*(ESL_UINT32*)(p + size) == 0x78787878"));
    // The byte at p[-1] belongs to the stored size; on a little-endian machine it is the top byte,
    // so 32 turns into 0x55000020.
    EXPECT_DEATH(
        {
            char* p = static_cast<char*>(ESL_String_Manager::alloc_block(32));
            p[-1] = 0x55;
            ESL_String_Manager::free_block(p, 32);
        },
        HasSubstr("*(ESL_UINT32*)(p - sizeof(ESL_UINT32)) == (ESL_UINT32)size"));
    // 40 is itself a valid multiple of 8, so only the comparison with the stored 32 can reject it.
    EXPECT_DEATH(ESL_String_Manager::free_block(ESL_String_Manager::alloc_block(32), 40),
                 HasSubstr("*(ESL_UINT32*)(p - sizeof(ESL_UINT32)) == (ESL_UINT32)size"));
    EXPECT_DEATH(ESL_String_Manager::free_block(nullptr, 32), HasSubstr("p && size && !(size & ALIGNMENT_MASK)"));
    EXPECT_DEATH(ESL_String_Manager::alloc_block(0), HasSubstr("Condition: 'size'"));
    // 12 is not a multiple of 8, so the mask test fails.
    EXPECT_DEATH(ESL_String_Manager::alloc_block(12), HasSubstr("!(size & ALIGNMENT_MASK)"));
}

TEST(ESL_String_Manager_Death_Test, a_throwing_hook_ends_the_process)
{
    // The hook already throws when alloc_block reports its block, and a failed check ends the
    // process there instead of passing the exception on to the caller.
    EXPECT_DEATH(
        {
            ESL_String_Manager::set_hook([](int, void*, size_t) { throw 1; });
            ESL_String_Manager::free_block(ESL_String_Manager::alloc_block(8), 8);
        },
        HasSubstr("Condition: '0'"));
}

TEST(ESL_String_Manager_Death_Test, use_outside_start_and_stop_ends_the_process)
{
    EXPECT_DEATH(
        {
            ESL_Object_Manager::term();
            ESL_String_Manager::alloc_block(8);
        },
        HasSubstr("Condition: 'string_manager_active_'"));
    // The manager is already running in this process, so a second start must be refused.
    EXPECT_DEATH(ESL_String_Manager::start(), HasSubstr("!string_manager_active_"));
}

TEST(ESL_String_Manager_Test, stop_writes_the_statistics_of_its_run)
{
    // A fresh run, so the counts are exactly the ones made here.
    ESL_Object_Manager::term();
    ESL_Object_Manager::init();
    void* block = ESL_String_Manager::alloc_block(32);
    ESL_String_Manager::free_block(block, 32);
    // Served by the block just released, which is the single cache hit. The 1024-byte request
    // below is too large for the pools and counts as the big allocation.
    block = ESL_String_Manager::alloc_block(32);
    ESL_String_Manager::free_block(block, 32);
    block = ESL_String_Manager::alloc_block(1024);
    ESL_String_Manager::free_block(block, 1024);

    ::testing::internal::CaptureStderr();
    ESL_Object_Manager::term();
    const std::string output = ::testing::internal::GetCapturedStderr();
    // The manager is brought back before the output is checked, so later tests find it running
    // even if this one fails.
    ESL_Object_Manager::init();

    // One hit in three allocations is 33.3 percent, printed without the fraction.
    EXPECT_THAT(output, HasSubstr("String manager statistics:\n"
                                  " total allocations: 3\n"
                                  " big allocations:   1\n"
                                  " cache hits:        1 (33%)\n"));
}

TEST(ESL_OS_Memory_Test, strdup_and_replace_string_copy_through_the_memory_core)
{
    EXPECT_EQ(ESL_OS::strdup(nullptr), nullptr);
    char* copy = ESL_OS::strdup("abc");
    EXPECT_STREQ(copy, "abc");

    // Replacing a string with itself must not read freed memory.
    ESL_OS::replace_string(&copy, copy);
    EXPECT_STREQ(copy, "abc");
    ESL_OS::replace_string(&copy, "defgh");
    EXPECT_STREQ(copy, "defgh");
    // Replacing with null leaves the pointer itself null, so the test has no copy left to free.
    ESL_OS::replace_string(&copy, nullptr);
    EXPECT_EQ(copy, nullptr);
    ESL_OS::free(nullptr);
}

namespace {

// A global, because a lambda must capture nothing to be usable as the plain function pointer that
// set_hook takes.
void* returned_block = nullptr;

// Runs in a child process: the pooled block must go back to the system before
// the allocator gives up with an empty ESL_Out_Of_Memory.
[[noreturn]] void exhaust_memory_and_exit()
{
    // Allocating and freeing at once leaves one known block in a pool for the allocator to give
    // back. The hook remembers only the latest returned block, so this one must be the last to
    // leave the pools.
    void* pooled = ESL_String_Manager::alloc_block(32);
    ESL_String_Manager::free_block(pooled, 32);
    ESL_String_Manager::set_hook([](int operation, void* block, size_t) {
        if (operation == ESL_String_Manager::BLOCK_TO_SYSTEM)
            returned_block = block;
    });
    bool thrown = false;
    try
    {
        // Half of SIZE_MAX is more than the system can supply, so the request fails without really
        // using up memory.
        ESL_Malloc_Allocator::allocate(SIZE_MAX / 2);
    }
    catch (const ESL_Out_Of_Memory& e)
    {
        thrown = std::strcmp(e.message(), "") == 0;
    }
    // The hook is removed first, and _exit then skips exit functions and static destructors, so
    // the exit code depends on the two conditions alone.
    ESL_String_Manager::set_hook(nullptr);
    ::_exit(thrown && returned_block == pooled ? 0 : 1);
}

// Sanitizer allocators abort on impossible sizes unless told to fail like the system.
class Allocation_Failure_Environment
{
public:
    Allocation_Failure_Environment()
    {
        for (const char* name : {"ASAN_OPTIONS", "TSAN_OPTIONS"})
        {
            const char* old = std::getenv(name);
            // The old value is copied at once because the setenv call below may invalidate the
            // pointer from getenv. The flag keeps a variable that was set but empty apart from one
            // that was not set, so the destructor can restore either state.
            saved_.push_back({name, old ? std::string(old) : std::string(), old != nullptr});
            // Options already present are kept and joined with a colon: "a=1" becomes
            // "a=1:allocator_may_return_null=1".
            std::string value = old ? std::string(old) + ":" : std::string();
            ::setenv(name, (value + "allocator_may_return_null=1").c_str(), 1);
        }
        saved_style_ = GTEST_FLAG_GET(death_test_style);
        // The child is a fresh run of this program, so it reads the options above.
        GTEST_FLAG_SET(death_test_style, "threadsafe");
    }
    ~Allocation_Failure_Environment()
    {
        for (const Saved& s : saved_)
        {
            if (s.was_set)
                ::setenv(s.name, s.value.c_str(), 1);
            else
                ::unsetenv(s.name);
        }
        GTEST_FLAG_SET(death_test_style, saved_style_);
    }

private:
    struct Saved
    {
        // Points at a string literal from the constructor's loop, so it stays valid without a
        // copy.
        const char* name;
        std::string value;
        bool was_set;
    };
    std::vector<Saved> saved_;
    std::string saved_style_;
};

} // namespace

TEST(ESL_Malloc_Allocator_Death_Test, exhausted_memory_throws_after_giving_back_the_pools)
{
    // Must exist before the death test starts its child, which inherits the environment, and must
    // outlive it.
    Allocation_Failure_Environment environment;
    // The number is SIZE_MAX / 2 for a 64-bit size_t, that is 2^63 - 1.
    EXPECT_EXIT(exhaust_memory_and_exit(), ::testing::ExitedWithCode(0),
                HasSubstr("ESL_Malloc_Allocator, allocation of 9223372036854775807 bytes failed\n"));
}

TEST(ESL_Malloc_Allocator_Test, zero_bytes_is_a_valid_request)
{
    // malloc may answer a request for zero bytes with null, which would look like exhausted
    // memory, so the allocator has to return a real pointer that can be freed as usual.
    void* p = ESL_Malloc_Allocator::allocate(0);
    EXPECT_NE(p, nullptr);
    ESL_OS::free(p);
}
