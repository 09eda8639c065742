// The process-wide instance of a type: made on first use and destroyed by the
// object manager's exit queue, in reverse order of creation.
#pragma once

#include <atomic>
#include <mutex>
#include <typeinfo>

#include "esl/esl_object_manager.h"

// Warns that an instance made while the object manager is down will leak,
// naming its type, with the back-trace of the caller.
void esl_singleton_report_leak(const char* type_name);

template <class T>
class ESL_Singleton
{
public:
    // The readers' fast path: no lock once the instance is published.
    static T* instance()
    {
        T* p = instance_.load(std::memory_order_acquire);
        return p ? p : create_instance();
    }

    // The instance if one was made; never makes one.
    static T* existing() { return instance_.load(std::memory_order_acquire); }

    static T* create_instance()
    {
        std::lock_guard<std::mutex> guard(lock_);
        T* p = instance_.load(std::memory_order_acquire);
        if (p)
            return p;
        p = new T;
        T* expected = nullptr;
        instance_.compare_exchange_strong(expected, p, std::memory_order_acq_rel);
        if (ESL_Object_Manager::active())
            ESL_Object_Manager::add_exit_func(&ESL_Singleton::close);
        else
            esl_singleton_report_leak(typeid(T).name());
        return p;
    }

    // Runs from the exit queue, when no other thread uses the instance. The
    // pointer is cleared first so that a destructor reaching back here makes
    // a new instance instead of using the dying one.
    static void close() { delete instance_.exchange(nullptr, std::memory_order_acq_rel); }

private:
    static inline std::atomic<T*> instance_{nullptr};
    // Constant-initialised, so it exists before any static constructor uses it.
    static inline std::mutex lock_;
};
