/*
 * Builds recursive mutexes and condition variables on pthreads, with an optional short spin before
 * a thread parks. esl_init_sync_objects() must run before the first object is constructed, since
 * the mutexes share the attribute it prepares. Spinners consult a relaxed held flag, but pthreads
 * alone decides ownership, so a stale flag costs time and not exclusion. A waiter either parks on
 * the condition or spins on a count that signals and broadcasts raise.
 */
#include "esl/esl_sync.h"

#include <atomic>
#include <cerrno>
#include <time.h>

#include "esl/esl_assert.h"

namespace {

pthread_mutexattr_t recursive_attr_;
std::atomic<bool> init_esl_sync_objects_called_{false};

void assert_sync_objects_initialised()
{
    if (!init_esl_sync_objects_called_.load(std::memory_order_acquire))
        ESL_assert_failed(__FILE__, __LINE__, "__init_esl_sync_objects_called");
}

// The first try also takes a recursive mutex its owner takes again. Without
// a budget the thread parks at once. Spinners read the held hint and try
// only when it is clear, so they don't keep taking the owner's cache line.
void lock_mutex(pthread_mutex_t* mutex, std::atomic<bool>& held, ESL_Spin_Budget* budget)
{
    if (!budget)
    {
        ESL_ASSERT(!::pthread_mutex_lock(mutex));
        return;
    }
    if (::pthread_mutex_trylock(mutex) != 0 && !esl_spin_until(*budget, [mutex, &held] {
            return !held.load(std::memory_order_relaxed) && ::pthread_mutex_trylock(mutex) == 0;
        }))
        ESL_ASSERT(!::pthread_mutex_lock(mutex));
    held.store(true, std::memory_order_relaxed);
}

void unlock_mutex(pthread_mutex_t* mutex, std::atomic<bool>& held, bool spin)
{
    // Cleared while the mutex is still owned; after the unlock this store could wipe out the flag
    // just set by the next owner.
    if (spin)
        held.store(false, std::memory_order_relaxed);
    ESL_ASSERT(!::pthread_mutex_unlock(mutex));
}

} // namespace

void esl_init_sync_objects()
{
    ESL_ASSERT(!::pthread_mutexattr_init(&recursive_attr_));
    ESL_ASSERT(!::pthread_mutexattr_settype(&recursive_attr_, PTHREAD_MUTEX_RECURSIVE));
    // Set after the attribute is ready and read with acquire, so a thread that sees the flag sees
    // the finished attribute as well.
    init_esl_sync_objects_called_.store(true, std::memory_order_release);
    esl_start_spin_sampler();
}

void esl_term_sync_objects()
{
    esl_stop_spin_sampler();
    // The flag falls before the attribute goes, so a later constructor stops at its assertion.
    // Mutexes already built no longer depend on the attribute.
    init_esl_sync_objects_called_.store(false, std::memory_order_release);
    ESL_ASSERT(!::pthread_mutexattr_destroy(&recursive_attr_));
}

static void init_recursive_mutex(pthread_mutex_t* mutex)
{
    assert_sync_objects_initialised();
    ESL_ASSERT(!::pthread_mutex_init(mutex, &recursive_attr_));
}

ESL_Thread_Mutex::ESL_Thread_Mutex(ESL_Lock_Wait wait) : spin_(wait == ESL_Lock_Wait::Spin_Then_Park)
{
    init_recursive_mutex(&mutex_);
}

ESL_Thread_Mutex::~ESL_Thread_Mutex()
{
    ESL_ASSERT(!::pthread_mutex_destroy(&mutex_));
}

void ESL_Thread_Mutex::lock()
{
    lock_mutex(&mutex_, held_, spin_ ? &lock_spin_ : nullptr);
}

void ESL_Thread_Mutex::unlock()
{
    unlock_mutex(&mutex_, held_, spin_);
}

ESL_Thread_Condition::ESL_Thread_Condition(ESL_Lock_Wait wait) : spin_(wait == ESL_Lock_Wait::Spin_Then_Park)
{
    assert_sync_objects_initialised();
    pthread_condattr_t attr;
    ESL_ASSERT(!::pthread_condattr_init(&attr));
    // Time-outs follow the monotonic clock, so a wall-clock change can't stretch them.
    ESL_ASSERT(!::pthread_condattr_setclock(&attr, CLOCK_MONOTONIC));
    ESL_ASSERT(!::pthread_cond_init(&cond_, &attr));
    ::pthread_condattr_destroy(&attr);
    init_recursive_mutex(&mutex_);
}

ESL_Thread_Condition::~ESL_Thread_Condition()
{
    ESL_ASSERT(!::pthread_mutex_destroy(&mutex_));
    ESL_ASSERT(!::pthread_cond_destroy(&cond_));
}

void ESL_Thread_Condition::lock()
{
    lock_mutex(&mutex_, held_, spin_ ? &lock_spin_ : nullptr);
}

void ESL_Thread_Condition::unlock()
{
    unlock_mutex(&mutex_, held_, spin_);
}

// The mutex is free while the thread waits: the hint says so.
void ESL_Thread_Condition::note_held(bool held)
{
    if (spin_)
        held_.store(held, std::memory_order_relaxed);
}

void ESL_Thread_Condition::wait()
{
    // pthreads releases and retakes the mutex inside the wait, bypassing unlock() and lock(), so
    // the hint is updated by hand.
    note_held(false);
    ESL_ASSERT(!::pthread_cond_wait(&cond_, &mutex_));
    note_held(true);
}

bool ESL_Thread_Condition::spin()
{
    if (!esl_spinning_allowed())
        return false;
    // Read while the mutex is held, so a signal sent after the unlock is noticed: 5 becomes 6 and
    // ends the spin. Only inequality is tested, so the counter may wrap.
    const unsigned seen = signals_.load(std::memory_order_acquire);
    unlock();
    const bool signalled =
        esl_spin_until(wait_spin_, [this, seen] { return signals_.load(std::memory_order_acquire) != seen; });
    lock();
    return signalled;
}

bool ESL_Thread_Condition::wait_until(const timespec& deadline)
{
    note_held(false);
    // The deadline is absolute, so a caller woken before its state is ready can pass the same one
    // again without lengthening the wait.
    const int rc = ::pthread_cond_timedwait(&cond_, &mutex_, &deadline);
    note_held(true);
    ESL_ASSERT(rc == 0 || rc == ETIMEDOUT);
    return rc == 0;
}

void ESL_Thread_Condition::signal()
{
    // A spinning thread isn't parked on the condition, so pthread_cond_signal can't reach it; the
    // count does.
    signals_.fetch_add(1, std::memory_order_release);
    ESL_ASSERT(!::pthread_cond_signal(&cond_));
}

void ESL_Thread_Condition::broadcast()
{
    signals_.fetch_add(1, std::memory_order_release);
    ESL_ASSERT(!::pthread_cond_broadcast(&cond_));
}

void ESL_Spin_Then_Wait::wait()
{
    if (spun_)
        condition_.wait();
    else
        condition_.spin();
    spun_ = true;
}

bool ESL_Spin_Then_Wait::wait_until(const timespec& deadline)
{
    if (spun_)
        return condition_.wait_until(deadline);
    // The spin doesn't look at the deadline, and true only tells the caller to check its state
    // again. If the deadline has passed by then, the next call reports the time-out.
    spun_ = true;
    condition_.spin();
    return true;
}
