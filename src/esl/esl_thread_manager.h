// Keeps count of the running ESL_Threads and tells the thread-specific storage
// adaptors when a thread starts and ends. One process-wide instance, started
// and stopped with the base library.
#pragma once

#include <atomic>
#include <pthread.h>

#include "esl/esl_sync.h"
#include "esl/esl_types.h"

class ESL_Thread;
class ESL_TSS_Adaptor_Base;
struct __esl_tss_data;
template <class T>
class ESL_TSS_Adaptor;

class ESL_Thread_Manager
{
public:
    // Run once each by the object manager's start and stop sequences. stop
    // gives self-deleting threads a bounded time to finish, then requires that
    // no thread is left.
    static void start();
    static void stop();
    static bool is_running() { return instance_.load(std::memory_order_acquire) != nullptr; }

    // Called on the thread itself when its entry begins and ends.
    static void register_thread(ESL_Thread* p);
    static void unregister_thread();
    // The ESL_Thread object of the calling thread; null for other threads.
    static ESL_Thread* current_thread();

    static ESL_INT64 thread_count();
    static pthread_t main_thread_id();

    // A self-deleting thread counts from detach_and_stop until it has deleted
    // itself and left the registry, so stop can wait for it.
    static void self_deleting_thread_added();
    static void self_deleting_thread_finished();

    // The adaptor registry: a doubly linked list guarded by mutex().
    static ESL_Thread_Mutex& mutex();
    static ESL_TSS_Adaptor_Base*& adaptor_head();

    // How long stop waits for self-deleting threads.
    static constexpr int self_deleting_wait_ms = 5000;

private:
    ESL_Thread_Manager() = default;

    static ESL_Thread_Manager* checked_instance();
    static void ignore_sigpipe();
    static void wait_for_self_deleting_threads();
    static void for_each_adaptor(void (ESL_TSS_Adaptor_Base::*notify)());

    static ESL_Thread_Manager the_manager_;
    static std::atomic<ESL_Thread_Manager*> instance_;
    static ESL_Thread_Mutex* mutex_;
    static ESL_Thread_Condition* self_deleting_done_;
    static pthread_t main_thread_;
    static std::atomic<ESL_INT64> thread_count_;
    static std::atomic<ESL_INT64> self_deleting_count_;
    static ESL_TSS_Adaptor<__esl_tss_data>* current_thread_;
    static ESL_TSS_Adaptor_Base* head_;
};
