// Recursive mutexes and condition variables over pthreads. A failing system
// call is a broken internal assumption, so it ends the process. Both classes
// meet the BasicLockable requirements, so std::lock_guard and
// std::unique_lock work with them.
#pragma once

#include <atomic>
#include <pthread.h>

#include "esl/esl_spin.h"
#include "esl/esl_types.h"

// How a thread that finds the mutex taken waits for it. Parking costs a
// system call on each side and, when the owner lets go a few microseconds
// later, a wake-up that on a busy machine takes far longer than the wait
// itself; Spin_Then_Park first spins a bounded, short time where spinning
// is allowed (esl_spin.h) and only then parks. For the few locks whose
// owners hold them briefly and whose threads hand work to each other all
// the time.
enum class ESL_Lock_Wait
{
    Park,
    Spin_Then_Park
};

// Create and destroy the process-wide recursive mutex attribute and start and
// stop the spin sampler; the object manager calls them first on start and
// last on stop.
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
    // Whether the mutex looks taken, for spinners: kept by the spinning kind
    // only, and only a hint (a recursive owner's inner unlock clears it).
    std::atomic<bool> held_{false};
    const bool spin_;
    ESL_Spin_Budget lock_spin_;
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
    // Lets the mutex go for a short spin (at most esl_lock_spin_ns, as its
    // ESL_Spin_Budget allows, and none where spinning is not allowed) that
    // ends at the next signal or broadcast, then takes it again. Whether a
    // signal came within it. Like wait(), it may return without a signal, and
    // the caller holds the mutex once. Waiters use it through ESL_Spin_Then_Wait.
    bool spin();
    // Waits at most until the absolute CLOCK_MONOTONIC time; false on time-out.
    bool wait_until(const timespec& deadline);
    void signal();
    void broadcast();

private:
    void note_held(bool held);

    pthread_cond_t cond_;
    pthread_mutex_t mutex_;
    std::atomic<bool> held_{false};
    const bool spin_;
    ESL_Spin_Budget lock_spin_;
    ESL_Spin_Budget wait_spin_;
    // Counts the signals and broadcasts, for spin().
    std::atomic<unsigned> signals_{0};
};

// The wait of a thread that expects its state soon: the first wait() spins
// (ESL_Thread_Condition::spin), the later ones park. The caller holds the
// condition once and checks its state after each, as around a plain wait():
//     for (ESL_Spin_Then_Wait waiter(condition); !ready;)
//         waiter.wait();
class ESL_Spin_Then_Wait
{
public:
    explicit ESL_Spin_Then_Wait(ESL_Thread_Condition& condition) : condition_(condition) {}

    void wait();
    // The same with a time-out (absolute CLOCK_MONOTONIC); false once it has passed.
    bool wait_until(const timespec& deadline);

private:
    ESL_Thread_Condition& condition_;
    bool spun_ = false;
};
