#include "fakes/counting_allocator.h"

#include <cstdlib>

#include "esl/esl_assert.h"

// Every block must be back by now: a leak here is the stream's fault.
Counting_Allocator::~Counting_Allocator()
{
    ESL_ASSERT(blocks_out_ == 0 && bytes_out_ == 0);
}

void* Counting_Allocator::allocate(size_t size)
{
    if (size > cap_ - bytes_out_)
        return nullptr;
    void* block = std::malloc(size);
    if (!block)
        return nullptr;
    bytes_out_ += size;
    ++blocks_out_;
    ++allocations_;
    return block;
}

void Counting_Allocator::deallocate(void* chunk, size_t size)
{
    ESL_ASSERT(blocks_out_ > 0 && bytes_out_ >= size);
    bytes_out_ -= size;
    --blocks_out_;
    std::free(chunk);
}
