// Recursive mutexes and condition variables over pthreads. A failing system
// call is a broken internal assumption, so it ends the process. Both classes
// meet the BasicLockable requirements, so std::lock_guard and
// std::unique_lock work with them.
#pragma once

#include <atomic>
#include <pthread.h>

#include "esl/esl_types.h"

// How a thread that finds the mutex taken waits for it. Parking costs a
// system call on each side and, when the owner lets go a few microseconds
// later, a wake-up that on a busy machine takes far longer than the wait
// itself; Spin_Then_Park first spins a bounded, short time (esl_lock_spin_ns)
// and only then parks. For the few locks whose owners hold them briefly and
// whose threads hand work to each other all the time.
enum class ESL_Lock_Wait
{
    Park,
    Spin_Then_Park
};

// The longest a contended lock or a spinning wait spins before it parks, in
// nanoseconds: a few times what waking a thread costs on a quiet machine, so
// that a hand-off between threads that stream to each other mostly finds its
// partner still awake, and far below a scheduler's time slice.
extern const long esl_lock_spin_ns;

// Create and destroy the process-wide recursive mutex attribute; the object
// manager calls them first on start and last on stop.
void esl_init_sync_objects();
void esl_term_sync_objects();

class ESL_Thread_Mutex
{
public:
    explicit ESL_Thread_Mutex(ESL_Lock_Wait wait = ESL_Lock_Wait::Park);
    ~ESL_Thread_Mutex();
    ESL_Thread_Mutex(const ESL_Thread_Mutex&) = delete;
    ESL_Thread_Mutex& operator=(const ESL_Thread_Mutex&) = delete;

    void lock();
    void unlock();

private:
    pthread_mutex_t mutex_;
    const bool spin_;
};

// A condition variable with its own recursive mutex: waiting always happens
// on the paired mutex, which the caller holds (once) around wait().
class ESL_Thread_Condition
{
public:
    // wait says how lock() waits for the paired mutex.
    explicit ESL_Thread_Condition(ESL_Lock_Wait wait = ESL_Lock_Wait::Park);
    ~ESL_Thread_Condition();
    ESL_Thread_Condition(const ESL_Thread_Condition&) = delete;
    ESL_Thread_Condition& operator=(const ESL_Thread_Condition&) = delete;

    void lock();
    void unlock();
    void wait();
    // Lets the mutex go for a short spin (esl_lock_spin_ns) that ends at the
    // next signal or broadcast, then takes it again. A caller that expects
    // its state soon calls it once before wait() and checks the state in
    // between: when the waker comes within the spin, neither of them makes a
    // system call and nobody sleeps. Like wait(), it may return without a
    // signal, and the caller holds the mutex once.
    void spin();
    // Waits at most until the absolute CLOCK_MONOTONIC time; false on time-out.
    bool wait_until(const timespec& deadline);
    void signal();
    void broadcast();

private:
    pthread_cond_t cond_;
    pthread_mutex_t mutex_;
    const bool spin_;
    // Counts the signals and broadcasts, for spin().
    std::atomic<unsigned> signals_{0};
};
