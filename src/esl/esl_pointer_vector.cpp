/*
 * Keeps raw pointers in one contiguous array, where null marks a free slot. When insert finds none
 * it falls back to push_back, which calls grow when full; grow picks the capacity that reserve
 * then allocates and copies into. The pointed-to objects are left alone: only the array is freed
 * here.
 */
#include "esl/esl_pointer_vector.h"

#include <cstring>

#include "esl/esl_malloc_allocator.h"
#include "esl/esl_os.h"

namespace {

// The step doubles while it is at most this, so growth stays amortised
// constant without ever doubling into huge single steps.
const size_t max_doubling_step = 0x3FFFF;

} // namespace

ESL_Void_Pointer_Vector::ESL_Void_Pointer_Vector(size_t step) : items_(nullptr), capacity_(0), size_(0), step_(step) {}

ESL_Void_Pointer_Vector::~ESL_Void_Pointer_Vector()
{
    ESL_OS::free(items_);
}

size_t ESL_Void_Pointer_Vector::push_back(void* p)
{
    if (size_ == capacity_)
        grow();
    items_[size_] = p;
    return size_++;
}

size_t ESL_Void_Pointer_Vector::insert(void* p)
{
    for (size_t i = 0; i < size_; ++i)
    {
        if (!items_[i])
        {
            items_[i] = p;
            return i;
        }
    }
    return push_back(p);
}

void ESL_Void_Pointer_Vector::remove(void* p)
{
    for (size_t i = 0; i < size_; ++i)
    {
        if (items_[i] == p)
        {
            // Nulling instead of shifting keeps the other elements' indexes valid.
            items_[i] = nullptr;
            return;
        }
    }
    ESL_ASSERT(0);
}

void ESL_Void_Pointer_Vector::compact()
{
    size_t kept = 0;
    // kept never passes i, so no unread slot is overwritten: a, null, b becomes a, b.
    for (size_t i = 0; i < size_; ++i)
        if (items_[i])
            items_[kept++] = items_[i];
    size_ = kept;
}

void ESL_Void_Pointer_Vector::reserve(size_t n)
{
    if (capacity_ >= n)
        return;
    void** items = static_cast<void**>(ESL_Malloc_Allocator::allocate(n * sizeof(void*)));
    // items_ is still null before the first allocation.
    if (size_)
        std::memcpy(items, items_, size_ * sizeof(void*));
    ESL_OS::free(items_);
    items_ = items;
    capacity_ = n;
}

void ESL_Void_Pointer_Vector::erase_at(size_t index)
{
    ESL_ASSERT(index < size_);
    std::memmove(items_ + index, items_ + index + 1, (size_ - index - 1) * sizeof(void*));
    --size_;
}

void ESL_Void_Pointer_Vector::grow()
{
    // The step is added before it doubles: from 16, capacities run 16, 48, 112.
    size_t capacity = capacity_ + step_;
    if (step_ <= max_doubling_step)
        step_ *= 2;
    reserve(capacity);
}
