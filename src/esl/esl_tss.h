// Thread-specific storage: one object per thread, made on the thread's first
// use and destroyed when that ESL_Thread ends (or with the adaptor).
#pragma once

#include <mutex>
#include <pthread.h>

#include "esl/esl_pointer_vector.h"
#include "esl/esl_sync.h"

class ESL_Thread_Manager;

// A system storage key, linked into the thread manager's registry so that it
// hears when ESL_Threads start and stop. Needs a running thread manager.
class ESL_TSS_Adaptor_Base
{
public:
    // Throws ESL_Exception("Cannot allocate TSS key") when no key is left.
    // The adaptor hears of threads once the derived constructor has linked it.
    ESL_TSS_Adaptor_Base();
    virtual ~ESL_TSS_Adaptor_Base();
    ESL_TSS_Adaptor_Base(const ESL_TSS_Adaptor_Base&) = delete;
    ESL_TSS_Adaptor_Base& operator=(const ESL_TSS_Adaptor_Base&) = delete;

    // Run on the starting or ending thread, under the thread manager's mutex.
    virtual void thread_started() {}
    virtual void thread_stopped() {}

protected:
    // Joins the registry; derived constructors call it last: a notification
    // is a virtual call, which must not reach an object still being built.
    void link();
    // Leaves the registry; derived destructors call it first, so no
    // notification can reach an adaptor that is being torn down.
    void unlink();

    void* value() const { return ::pthread_getspecific(tss_key_); }
    // condition is the text reported when the system call fails.
    void set_value(void* p, const char* condition);

    pthread_key_t tss_key_;

private:
    friend class ESL_Thread_Manager;

    ESL_TSS_Adaptor_Base* prev_;
    ESL_TSS_Adaptor_Base* next_;
    bool linked_;
};

template <class T>
class ESL_TSS_Adaptor : public ESL_TSS_Adaptor_Base
{
public:
    ESL_TSS_Adaptor() { link(); }

    ~ESL_TSS_Adaptor() override
    {
        unlink();
        std::lock_guard<ESL_Thread_Mutex> guard(mutex_);
        instances_.clear();
    }

    // The calling thread's T, value-initialised on its first call.
    T* ptr()
    {
        if (T* p = static_cast<T*>(value()))
            return p;
        T* p = new T();
        set_value(p, "ESL_OS::set_tss_value(tss_key_, p)");
        std::lock_guard<ESL_Thread_Mutex> guard(mutex_);
        instances_.insert(p);
        return p;
    }

    void thread_stopped() override
    {
        T* p = static_cast<T*>(value());
        if (!p)
            return;
        set_value(nullptr, "ESL_OS::set_tss_value(tss_key_, 0)");
        {
            std::lock_guard<ESL_Thread_Mutex> guard(mutex_);
            instances_.remove(p);
        }
        delete p;
    }

private:
    ESL_Thread_Mutex mutex_;
    // Every T made so far; a slot freed by a stopped thread is reused.
    ESL_Pointer_Vector<T> instances_;
};
