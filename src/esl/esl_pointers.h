// The owning holder of one object that must not be null when used: the object
// is deleted through its virtual destructor, and using an empty holder is fatal.
#pragma once

#include "esl/esl_assert.h"

template <class T>
class ESL_Pointers
{
public:
    explicit ESL_Pointers(T* object = nullptr) : object_(object) {}
    ~ESL_Pointers() { delete object_; }
    ESL_Pointers(const ESL_Pointers&) = delete;
    ESL_Pointers& operator=(const ESL_Pointers&) = delete;

    // Null when empty; callers may test it.
    T* get() const { return object_; }
    T* operator->() const
    {
        ESL_ASSERT(get());
        return object_;
    }
    T& operator*() const
    {
        ESL_ASSERT(get());
        return *object_;
    }

    // Deletes the held object and takes the new one.
    void reset(T* object = nullptr)
    {
        T* old = object_;
        object_ = object;
        delete old;
    }
    // Gives up ownership without deleting.
    T* release()
    {
        T* object = object_;
        object_ = nullptr;
        return object;
    }

private:
    T* object_;
};
