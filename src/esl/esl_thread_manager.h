// Keeps count of the ESL_Threads and tells the thread-specific storage
// adaptors when a thread starts and ends. One process-wide instance, started
// and stopped with the base library.
#pragma once

#include <atomic>
#include <pthread.h>
#include <string>

#include "esl/esl_sync.h"
#include "esl/esl_types.h"

class ESL_Thread;
class ESL_TSS_Adaptor_Base;
struct __esl_tss_data;
template <class T>
class ESL_TSS_Adaptor;

// One live thread in the manager's list, from the creation of its system
// thread until the very end of its entry. Kept apart from the ESL_Thread
// object because a self-deleting thread outlives its object.
struct ESL_Thread_Record;

class ESL_Thread_Manager
{
public:
    // Run once each by the object manager's start and stop sequences. stop
    // waits, at most stop_wait_ms, for every thread created while it ran, and
    // names those it waits for. A thread still alive after that is named
    // again and left with the shared data it uses (the object manager leaves
    // it the base library's other services too); the process never aborts
    // because a thread ends late. Whether every thread ended in time.
    static void start();
    static bool stop();
    static bool is_running() { return instance_.load(std::memory_order_acquire) != nullptr; }
    // True while stop waits for the threads.
    static bool is_stopping() { return stopping_.load(std::memory_order_acquire); }

    // The creator, before its system thread exists: the thread counts from
    // here. Fatal ("instance_") when no manager runs.
    static ESL_Thread_Record* thread_created(const char* name);
    // Last step of the thread's entry, or the creator's when the system
    // thread could not be made. The record is freed.
    static void thread_ended(ESL_Thread_Record* record);

    // Called on the thread itself when its entry begins and ends.
    static void register_thread(ESL_Thread* p);
    static void unregister_thread();
    // The ESL_Thread object of the calling thread; null for other threads.
    static ESL_Thread* current_thread();

    static ESL_INT64 thread_count();
    // The names of the live threads, in creation order, quoted and separated by spaces.
    static std::string live_thread_names();
    static pthread_t main_thread_id();

    // The adaptor registry: a doubly linked list guarded by mutex().
    static ESL_Thread_Mutex& mutex();
    static ESL_TSS_Adaptor_Base*& adaptor_head();

    // How long stop waits for threads to end.
    static constexpr int default_stop_wait_ms = 5000;
    static void set_stop_wait_ms(int milliseconds);

private:
    ESL_Thread_Manager() = default;

    static ESL_Thread_Manager* checked_instance();
    static void ignore_sigpipe();
    static bool wait_for_threads();
    static void for_each_adaptor(void (ESL_TSS_Adaptor_Base::*notify)());

    static ESL_Thread_Manager the_manager_;
    static std::atomic<ESL_Thread_Manager*> instance_;
    static std::atomic<bool> stopping_;
    static std::atomic<int> stop_wait_ms_;
    static ESL_Thread_Mutex* mutex_;
    static pthread_t main_thread_;
    static std::atomic<ESL_INT64> thread_count_;
    static ESL_TSS_Adaptor<__esl_tss_data>* current_thread_;
    static ESL_TSS_Adaptor_Base* head_;
};
