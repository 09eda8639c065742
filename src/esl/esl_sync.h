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

// How long the next spin of one lock or wait may last. A spin that ends
// without its event takes an eighth off it and one that sees its event makes
// it whole again, so that spinning stops where it seldom pays; every 32nd
// wait then tries a whole spin again, which brings it back. While the kernel
// counts more runnable threads than processors nothing spins: a spinner then
// only takes the time slice of the thread it waits for, and a thread that
// parks is the one the scheduler lets run first when it wakes. Any thread.
class ESL_Spin_Budget
{
public:
    ESL_Spin_Budget();
    ESL_Spin_Budget(const ESL_Spin_Budget&) = delete;
    ESL_Spin_Budget& operator=(const ESL_Spin_Budget&) = delete;

    // Nanoseconds the next spin may last; 0: park at once.
    long next_ns();
    // What next_ns gives while the machine has processors to spare.
    long planned_ns();
    void spun(bool saw_event);

    // Below this a spin is not worth its clock reads.
    static constexpr long min_spin_ns = 2000;
    static constexpr unsigned probe_interval = 32;

private:
    std::atomic<long> budget_ns_;
    std::atomic<unsigned> skipped_{0};
};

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
    // ESL_Spin_Budget allows) that ends at the next signal or broadcast, then
    // takes it again. A caller that expects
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
    ESL_Spin_Budget lock_spin_;
    ESL_Spin_Budget wait_spin_;
    // Counts the signals and broadcasts, for spin().
    std::atomic<unsigned> signals_{0};
};
