/*
 * Hands out equal-sized blocks cut from larger pages, each page marking its free blocks as set
 * bits in a map. Pages with at least one free block sit on a doubly linked list headed by free_; a
 * full page is on no list and is found again only through the index byte in front of a returned
 * block. One wholly free page waits in spare_, off the list but still counted in pages_. No lock
 * is taken here.
 */
#include "esl/esl_alloc_cache.h"

#include "esl/esl_assert.h"
#include "esl/esl_malloc_allocator.h"
#include "esl/esl_os.h"

namespace {

const ESL_UINT32 all_free = 0xFFFFFFFFu;

size_t smallest_power_of_two_not_below(size_t n)
{
    size_t p = 1;
    while (p < n)
        p <<= 1;
    return p;
}

int lowest_set_bit(ESL_UINT32 map)
{
    return map ? __builtin_ctz(map) : -1;
}

} // namespace

// The first block's index byte is the last byte of the header, so the page's own fields must end
// before it.
static_assert(sizeof(void*) * 3 <= ESL_Alloc_Cache::AC_HEADER_SIZE - 1,
              "the page header must leave the byte before the first block for its index");

ESL_Alloc_Cache::ESL_Alloc_Cache(size_t block_size, size_t alignment)
    : free_(nullptr), spare_(nullptr), stride_(stride_for(block_size, alignment)),
      page_size_(stride_ * AC_COUNT + AC_HEADER_SIZE), pages_(0)
{}

ESL_Alloc_Cache::~ESL_Alloc_Cache()
{
    if (spare_)
    {
        ESL_OS::free(spare_);
        --pages_;
    }
    // Blocks still out belong to someone else; freeing them here would turn a
    // leak into a use after free.
    if (pages_)
        ESL_OS::warn("ESL_Alloc_Cache - %u block(s) of %u bytes leaked\n", static_cast<unsigned>(pages_),
                     static_cast<unsigned>(page_size_));
}

// The room added in front of each block holds its index byte and keeps the
// blocks aligned (pages themselves come aligned to 16).
size_t ESL_Alloc_Cache::stride_for(size_t block_size, size_t alignment)
{
    if (alignment < 2)
        return block_size + 1;
    size_t p = alignment <= 15 ? smallest_power_of_two_not_below(alignment) : 16;
    // The result always exceeds block_size, leaving room for the index byte: with alignment 8, 20
    // bytes give 24 and 24 give 32.
    return (block_size + p) & ~(p - 1);
}

void* ESL_Alloc_Cache::alloc()
{
    Page* pm = free_ ? free_ : take_empty_page();
    int idx = lowest_set_bit(pm->map_);
    ESL_ASSERT(idx >= 0);
    pm->map_ &= ~(1U << idx);
    // A full page must leave the list, because alloc takes the head without looking further.
    if (!pm->map_)
        unlink_free(pm);
    return block_at(pm, idx);
}

void ESL_Alloc_Cache::free(void* block)
{
    unsigned idx = static_cast<unsigned char*>(block)[-1];
    ESL_ASSERT(idx < AC_COUNT);
    // With a stride of 24, index 3 steps back 72 bytes plus the header.
    Page* pm = reinterpret_cast<Page*>(static_cast<char*>(block) - AC_HEADER_SIZE - idx * stride_);
    ESL_ASSERT((pm->map_ & (1U << idx)) == 0);
    // Test before setting the bit: only an empty map tells that the page is off the list.
    if (!pm->map_)
        push_free(pm);
    pm->map_ |= 1U << idx;
    if (pm->map_ == all_free)
        retire(pm);
}

ESL_Alloc_Cache::Page* ESL_Alloc_Cache::new_page()
{
    Page* pm = static_cast<Page*>(ESL_Malloc_Allocator::allocate(page_size_));
    ++pages_;
    // Written once per page and kept through reuse as the spare.
    for (int i = 0; i < AC_COUNT; ++i)
        block_at(pm, i)[-1] = static_cast<char>(i);
    return pm;
}

ESL_Alloc_Cache::Page* ESL_Alloc_Cache::take_empty_page()
{
    Page* pm = spare_ ? spare_ : new_page();
    spare_ = nullptr;
    pm->map_ = all_free;
    push_free(pm);
    return pm;
}

void ESL_Alloc_Cache::push_free(Page* pm)
{
    pm->prev_ = nullptr;
    pm->next_ = free_;
    if (free_)
        free_->prev_ = pm;
    free_ = pm;
}

void ESL_Alloc_Cache::unlink_free(Page* pm)
{
    if (pm->prev_)
        pm->prev_->next_ = pm->next_;
    else
    {
        ESL_ASSERT(free_ == pm);
        free_ = pm->next_;
    }
    if (pm->next_)
        pm->next_->prev_ = pm->prev_;
    pm->prev_ = nullptr;
    pm->next_ = nullptr;
}

// A wholly free page is kept as the spare, or given back when there is one.
void ESL_Alloc_Cache::retire(Page* pm)
{
    unlink_free(pm);
    if (spare_)
    {
        ESL_OS::free(pm);
        --pages_;
    }
    else
        spare_ = pm;
}

char* ESL_Alloc_Cache::block_at(Page* pm, int idx) const
{
    return reinterpret_cast<char*>(pm) + AC_HEADER_SIZE + idx * stride_;
}
