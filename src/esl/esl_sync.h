// Recursive mutexes and condition variables over pthreads. A failing system
// call is a broken internal assumption, so it ends the process. Both classes
// meet the BasicLockable requirements, so std::lock_guard and
// std::unique_lock work with them.
#pragma once

#include <pthread.h>

#include "esl/esl_types.h"

// Create and destroy the process-wide recursive mutex attribute; the object
// manager calls them first on start and last on stop.
void esl_init_sync_objects();
void esl_term_sync_objects();

class ESL_Thread_Mutex
{
public:
    ESL_Thread_Mutex();
    ~ESL_Thread_Mutex();
    ESL_Thread_Mutex(const ESL_Thread_Mutex&) = delete;
    ESL_Thread_Mutex& operator=(const ESL_Thread_Mutex&) = delete;

    void lock();
    void unlock();

private:
    pthread_mutex_t mutex_;
};

// A condition variable with its own recursive mutex: waiting always happens
// on the paired mutex, which the caller holds (once) around wait().
class ESL_Thread_Condition
{
public:
    ESL_Thread_Condition();
    ~ESL_Thread_Condition();
    ESL_Thread_Condition(const ESL_Thread_Condition&) = delete;
    ESL_Thread_Condition& operator=(const ESL_Thread_Condition&) = delete;

    void lock();
    void unlock();
    void wait();
    // Waits at most until the absolute CLOCK_MONOTONIC time; false on time-out.
    bool wait_until(const timespec& deadline);
    void signal();
    void broadcast();

private:
    pthread_cond_t cond_;
    pthread_mutex_t mutex_;
};
