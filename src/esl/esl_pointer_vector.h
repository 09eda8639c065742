// Growable arrays of pointers: the untyped core, and a typed variant that can
// own its elements and destroy them through a policy when cleared.
#pragma once

#include <atomic>
#include <cstddef>

#include "esl/esl_assert.h"
#include "esl/esl_types.h"

class ESL_Void_Pointer_Vector
{
public:
    explicit ESL_Void_Pointer_Vector(size_t step = 16);
    ~ESL_Void_Pointer_Vector();
    ESL_Void_Pointer_Vector(const ESL_Void_Pointer_Vector&) = delete;
    ESL_Void_Pointer_Vector& operator=(const ESL_Void_Pointer_Vector&) = delete;

    // Appends and returns the new element's index.
    size_t push_back(void* p);
    // Stores into the first null slot (left by remove) and returns its index.
    size_t insert(void* p);
    // Nulls the slot holding p; p must be present.
    void remove(void* p);
    // Drops the null slots, keeping the order of the rest.
    void compact();
    void reserve(size_t n);
    // Forgets every element without touching them; the array is kept.
    void reset() { size_ = 0; }

    void* get(size_t index) const
    {
        check_index(index);
        return items_[index];
    }
    void*& operator[](size_t index)
    {
        check_index(index);
        return items_[index];
    }
    void* operator[](size_t index) const { return get(index); }

    size_t size() const { return size_; }
    size_t capacity() const { return capacity_; }
    bool empty() const { return size_ == 0; }

protected:
    void check_index(size_t index) const { ESL_ASSERT(index < size_); }
    // Closes the gap at index, shifting the later elements down.
    void erase_at(size_t index);
    void** items() const { return items_; }

private:
    void grow();

    void** items_;
    size_t capacity_;
    size_t size_;
    size_t step_;
};

// Destroy policies of owning containers.
struct ESL_Delete_Destroy
{
    template <class T>
    static void destroy(T* p)
    {
        delete p;
    }
};

// For reference-counted elements whose count is a std::atomic member named
// refcount_: drops one reference and deletes the element with the last one.
struct ESL_Release_Destroy
{
    template <class T>
    static void destroy(T* p)
    {
        if (p->refcount_.fetch_sub(1, std::memory_order_acq_rel) == 1)
            delete p;
    }
};

struct ESL_Null_Destroy
{
    template <class T>
    static void destroy(T*)
    {}
};

template <class T, class Destroy = ESL_Delete_Destroy>
class ESL_Pointer_Vector : public ESL_Void_Pointer_Vector
{
public:
    explicit ESL_Pointer_Vector(bool owns = true, size_t step = 16) : ESL_Void_Pointer_Vector(step), owns_(owns) {}
    ~ESL_Pointer_Vector() { clear(); }

    size_t push_back(T* p) { return ESL_Void_Pointer_Vector::push_back(p); }
    size_t insert(T* p) { return ESL_Void_Pointer_Vector::insert(p); }
    void remove(T* p) { ESL_Void_Pointer_Vector::remove(p); }

    T* get(size_t index) const { return static_cast<T*>(ESL_Void_Pointer_Vector::get(index)); }
    T* operator[](size_t index) const { return get(index); }

    // Applies the destroy policy to every element when owning; then empty.
    void clear()
    {
        if (owns_)
        {
            for (size_t i = 0; i < size(); ++i)
                if (T* p = get(i))
                    Destroy::destroy(p);
        }
        reset();
    }

    bool owns() const { return owns_; }
    void set_owns(bool owns) { owns_ = owns; }

private:
    bool owns_;
};
