/*
 * Hands out memory in multiples of 8 bytes and keeps freed small blocks on one list per size for
 * the next request of that size. Each block carries its size in front and a guard word behind,
 * written when it comes from the system and checked on every free. One mutex protects the lists;
 * the counters and the hook are atomic because large blocks bypass it. Allocating and freeing are
 * allowed only between start() and stop().
 */
#include "esl/esl_string_manager.h"

#include <atomic>
#include <cstring>
#include <mutex>
#include <optional>

#include "esl/esl_assert.h"
#include "esl/esl_malloc_allocator.h"
#include "esl/esl_os.h"
#include "esl/esl_sync.h"

namespace {

constexpr size_t ALIGNMENT_MASK = 7;
// Free list k holds blocks of exactly 8k bytes, so 8 to 312 bytes are pooled.
constexpr size_t LIST_COUNT = 40;
constexpr size_t LARGEST_POOLED = (LIST_COUNT - 1) * 8;
// A block is handed out 16 bytes into its system allocation, so whatever it
// holds (pointers, 64-bit counts) is aligned; the size word ends the header.
constexpr size_t HEADER_SIZE = 16;
constexpr ESL_UINT32 GUARD_WORD = 0x78787878;

std::atomic<bool> string_manager_active_{false};
// Optional so that it is built in start(), when the sync objects it depends on exist, and not
// during static initialisation.
std::optional<ESL_Thread_Mutex> mutex_;
void* free_lists_[LIST_COUNT];
std::atomic<ESL_UINT64> total_allocations_{0};
std::atomic<ESL_UINT64> big_allocations_{0};
std::atomic<ESL_UINT64> pool_hits_{0};
std::atomic<ESL_String_Manager::Hook> hook_{nullptr};

void call_hook(int operation, void* block, size_t size)
{
    ESL_String_Manager::Hook hook = hook_.load(std::memory_order_acquire);
    if (!hook)
        return;
    // Pool operations hold the mutex; an exception must not leave it locked
    // or a list half changed.
    try
    {
        hook(operation, block, size);
    }
    catch (...)
    {
        ESL_assert_failed(__FILE__, __LINE__, "0");
    }
}

void* new_system_block(size_t size)
{
    // A 24-byte block takes 16 + 24 + 4 = 44 bytes: the size word sits at offset 12, the caller's
    // bytes at 16 and the guard at 40.
    char* raw = static_cast<char*>(ESL_Malloc_Allocator::allocate(HEADER_SIZE + size + sizeof(ESL_UINT32)));
    char* p = raw + HEADER_SIZE;
    const ESL_UINT32 size_word = static_cast<ESL_UINT32>(size);
    std::memcpy(p - sizeof(ESL_UINT32), &size_word, sizeof size_word);
    std::memcpy(p + size, &GUARD_WORD, sizeof GUARD_WORD);
    call_hook(ESL_String_Manager::BLOCK_FROM_SYSTEM, p, size);
    return p;
}

void free_system_block(void* block, size_t size)
{
    call_hook(ESL_String_Manager::BLOCK_TO_SYSTEM, block, size);
    ESL_OS::free(static_cast<char*>(block) - HEADER_SIZE);
}

// A free block keeps the link to the next one in its own first bytes, so even the smallest block
// must have room for a pointer.
void*& next_free(void* block)
{
    return *static_cast<void**>(block);
}

void purge_lists()
{
    for (size_t k = 0; k < LIST_COUNT; ++k)
    {
        while (void* block = free_lists_[k])
        {
            // The head moves on first, because the link is gone once the block is freed.
            free_lists_[k] = next_free(block);
            free_system_block(block, k * 8);
        }
    }
}

void write_statistics()
{
    const unsigned long long total = total_allocations_.load(std::memory_order_relaxed);
    const unsigned long long big = big_allocations_.load(std::memory_order_relaxed);
    const unsigned long long hits = pool_hits_.load(std::memory_order_relaxed);
    ESL_OS::warn("String manager statistics:\n");
    ESL_OS::warn(" total allocations: %llu\n", total);
    ESL_OS::warn(" big allocations:   %llu\n", big);
    // The percentage rounds down, 3 hits of 8 giving 37. Large blocks count in the total too, and
    // a run without allocations prints 0.
    ESL_OS::warn(" cache hits:        %llu (%llu%%)\n", hits, total ? hits * 100 / total : 0);
}

} // namespace

void ESL_String_Manager::start()
{
    ESL_ASSERT(!string_manager_active_);
    mutex_.emplace();
    // Statistics describe one run of the manager.
    total_allocations_.store(0, std::memory_order_relaxed);
    big_allocations_.store(0, std::memory_order_relaxed);
    pool_hits_.store(0, std::memory_order_relaxed);
    string_manager_active_.store(true, std::memory_order_release);
}

void ESL_String_Manager::stop()
{
    ESL_ASSERT(string_manager_active_);
    write_statistics();
    // purge() asserts an active manager and locks the mutex, so the flag and the mutex go only
    // after it.
    purge();
    string_manager_active_.store(false, std::memory_order_release);
    mutex_.reset();
}

bool ESL_String_Manager::is_active()
{
    return string_manager_active_.load(std::memory_order_acquire);
}

void* ESL_String_Manager::alloc_block(size_t size)
{
    ESL_ASSERT(string_manager_active_);
    ESL_ASSERT(size);
    ESL_ASSERT(!(size & ALIGNMENT_MASK));
    total_allocations_.fetch_add(1, std::memory_order_relaxed);

    if (size > LARGEST_POOLED)
    {
        big_allocations_.fetch_add(1, std::memory_order_relaxed);
        return new_system_block(size);
    }

    std::lock_guard<ESL_Thread_Mutex> guard(*mutex_);
    // Size 24 uses list 3. Sizes here are non-zero multiples of 8 up to 312, so the index stays
    // within 1 to 39.
    void*& list = free_lists_[size / 8];
    if (void* block = list)
    {
        list = next_free(block);
        pool_hits_.fetch_add(1, std::memory_order_relaxed);
        call_hook(BLOCK_FROM_POOL, block, size);
        return block;
    }
    return new_system_block(size);
}

void ESL_String_Manager::free_block(void* block, size_t size)
{
    ESL_ASSERT(string_manager_active_);
    char* p = static_cast<char*>(block);
    ESL_ASSERT(p && size && !(size & ALIGNMENT_MASK));
    // The size word catches a size other than the one allocated, the guard below a write past the
    // end.
    ESL_ASSERT(*(ESL_UINT32*)(p - sizeof(ESL_UINT32)) == (ESL_UINT32)size);
    ESL_ASSERT(*(ESL_UINT32*)(p + size) == 0x78787878);

    if (size > LARGEST_POOLED)
    {
        free_system_block(block, size);
        return;
    }

    std::lock_guard<ESL_Thread_Mutex> guard(*mutex_);
    // Reported before the link overwrites the block's first bytes, so the hook still sees them as
    // the caller left them.
    call_hook(BLOCK_TO_POOL, block, size);
    void*& list = free_lists_[size / 8];
    next_free(block) = list;
    list = block;
}

void ESL_String_Manager::purge()
{
    ESL_ASSERT(string_manager_active_);
    std::lock_guard<ESL_Thread_Mutex> guard(*mutex_);
    purge_lists();
}

ESL_String_Manager::Hook ESL_String_Manager::set_hook(Hook hook)
{
    // There is no mutex to take while the manager is inactive. Otherwise the lock lets a pool
    // operation and its hook call finish before the hook changes.
    if (!is_active())
        return hook_.exchange(hook, std::memory_order_acq_rel);
    std::lock_guard<ESL_Thread_Mutex> guard(*mutex_);
    return hook_.exchange(hook, std::memory_order_acq_rel);
}
