// A cache of equal-sized blocks carved from pages of 32, so that containers
// can take and give back nodes without a system allocation each time.
#pragma once

#include <cstddef>

#include "esl/esl_types.h"

class ESL_Alloc_Cache
{
public:
    enum
    {
        AC_COUNT = 32,
        AC_HEADER_SIZE = 32
    };

    ESL_Alloc_Cache(size_t block_size, size_t alignment);
    ~ESL_Alloc_Cache();
    ESL_Alloc_Cache(const ESL_Alloc_Cache&) = delete;
    ESL_Alloc_Cache& operator=(const ESL_Alloc_Cache&) = delete;

    void* alloc();
    void free(void* block);

    size_t stride() const { return stride_; }
    size_t page_size() const { return page_size_; }
    // Pages obtained from the allocator and not yet given back, spare included.
    size_t pages() const { return pages_; }
    bool has_spare() const { return spare_ != nullptr; }

private:
    // Lives in the first bytes of each page's 32-byte header.
    struct Page
    {
        ESL_UINT32 map_; // bit i set while block i is free
        Page* prev_;
        Page* next_;
    };

    static size_t stride_for(size_t block_size, size_t alignment);
    Page* new_page();
    Page* take_empty_page();
    void push_free(Page* pm);
    void unlink_free(Page* pm);
    void retire(Page* pm);
    char* block_at(Page* pm, int idx) const;

    Page* free_;
    Page* spare_;
    size_t stride_;
    size_t page_size_;
    size_t pages_;
};
