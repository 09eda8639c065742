// A reference-counted owning pointer: copies share one record holding the
// object and an atomic count; the last copy deletes the object.
#pragma once

#include <atomic>
#include <new>
#include <utility>

#include "esl/esl_assert.h"
#include "esl/esl_malloc_allocator.h"
#include "esl/esl_os.h"
#include "esl/esl_types.h"

// Untyped on purpose: with the object held as void*, one null record serves the pointers of every
// T, and only ESL_Shared_Ptr knows the type to delete.
struct ESL_Shared_Ptr_Rep
{
    void* object_;
    std::atomic<ESL_INT64> count_;

    // A new record with count 1; every null pointer shares one static record,
    // so making an empty pointer allocates nothing.
    static ESL_Shared_Ptr_Rep* create(void* object)
    {
        if (!object)
        {
            null_rep_.count_.fetch_add(1, std::memory_order_relaxed);
            return &null_rep_;
        }
        return new (ESL_Malloc_Allocator::allocate(sizeof(ESL_Shared_Ptr_Rep))) ESL_Shared_Ptr_Rep{object, 1};
    }
    static void destroy(ESL_Shared_Ptr_Rep* rep)
    {
        if (rep == &null_rep_)
            return;
        // The record was built by placement new in raw memory, so its destructor and the release
        // of its memory are separate steps.
        rep->~ESL_Shared_Ptr_Rep();
        ESL_OS::free(rep);
    }

    static ESL_Shared_Ptr_Rep null_rep_;
};

// The initial 1 belongs to no pointer, so the count stays above zero: with three null pointers
// alive it is 4, which is also what their use_count gives.
inline ESL_Shared_Ptr_Rep ESL_Shared_Ptr_Rep::null_rep_{nullptr, 1};

template <class T>
class ESL_Shared_Ptr
{
public:
    explicit ESL_Shared_Ptr(T* object = nullptr) : rep_(ESL_Shared_Ptr_Rep::create(object)) {}
    ESL_Shared_Ptr(const ESL_Shared_Ptr& other) noexcept : rep_(other.rep_) { add_ref(); }
    ESL_Shared_Ptr& operator=(const ESL_Shared_Ptr& other) noexcept
    {
        // The new reference is taken before the old one goes, when copy is destroyed; assigning a
        // pointer to itself therefore never drops the count to zero.
        ESL_Shared_Ptr copy(other);
        std::swap(rep_, copy.rep_);
        return *this;
    }
    ~ESL_Shared_Ptr() { release(); }

    T* get() const { return static_cast<T*>(rep_->object_); }
    T* operator->() const
    {
        ESL_ASSERT(get());
        return get();
    }
    T& operator*() const
    {
        ESL_ASSERT(get());
        return *get();
    }
    explicit operator bool() const { return get() != nullptr; }
    ESL_INT64 use_count() const { return rep_->count_.load(std::memory_order_acquire); }

private:
    void add_ref() { rep_->count_.fetch_add(1, std::memory_order_relaxed); }
    void release()
    {
        // The release half publishes this holder's writes to the object, and the acquire half lets
        // the last holder see them before it deletes.
        if (rep_->count_.fetch_sub(1, std::memory_order_acq_rel) == 1)
        {
            delete get();
            ESL_Shared_Ptr_Rep::destroy(rep_);
        }
    }

    ESL_Shared_Ptr_Rep* rep_;
};
