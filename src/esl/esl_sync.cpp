#include "esl/esl_sync.h"

#include <atomic>
#include <cerrno>
#include <time.h>

#include "esl/esl_assert.h"

const long esl_lock_spin_ns = 50000;

namespace {

pthread_mutexattr_t recursive_attr_;
std::atomic<bool> init_esl_sync_objects_called_{false};

void assert_sync_objects_initialised()
{
    if (!init_esl_sync_objects_called_.load(std::memory_order_acquire))
        ESL_assert_failed(__FILE__, __LINE__, "__init_esl_sync_objects_called");
}

long long now_ns()
{
    timespec now;
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

inline void cpu_relax()
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__)
    asm volatile("yield");
#endif
}

// Spins until done() or esl_lock_spin_ns have passed; whether done() came.
// The clock is read every few rounds only: a round is a pause of the processor.
template <class Done>
bool spin_until(Done done)
{
    const long long deadline = now_ns() + esl_lock_spin_ns;
    for (unsigned round = 1;; ++round)
    {
        if (done())
            return true;
        cpu_relax();
        if (round % 16 == 0 && now_ns() > deadline)
            return false;
    }
}

// Whether the mutex looks free, read without writing, so that spinning
// threads do not keep taking its cache line from the owner.
bool looks_free(pthread_mutex_t* mutex)
{
#ifdef __GLIBC__
    return __atomic_load_n(&mutex->__data.__lock, __ATOMIC_RELAXED) == 0;
#else
    (void)mutex;
    return true;
#endif
}

// The first try also takes a recursive mutex its owner takes again.
void lock_mutex(pthread_mutex_t* mutex, bool spin)
{
    if (!spin)
    {
        ESL_ASSERT(!::pthread_mutex_lock(mutex));
        return;
    }
    if (::pthread_mutex_trylock(mutex) == 0 ||
        spin_until([mutex] { return looks_free(mutex) && ::pthread_mutex_trylock(mutex) == 0; }))
        return;
    ESL_ASSERT(!::pthread_mutex_lock(mutex));
}

} // namespace

void esl_init_sync_objects()
{
    ESL_ASSERT(!::pthread_mutexattr_init(&recursive_attr_));
    ESL_ASSERT(!::pthread_mutexattr_settype(&recursive_attr_, PTHREAD_MUTEX_RECURSIVE));
    init_esl_sync_objects_called_.store(true, std::memory_order_release);
}

void esl_term_sync_objects()
{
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
    lock_mutex(&mutex_, spin_);
}

void ESL_Thread_Mutex::unlock()
{
    ESL_ASSERT(!::pthread_mutex_unlock(&mutex_));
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
    lock_mutex(&mutex_, spin_);
}

void ESL_Thread_Condition::unlock()
{
    ESL_ASSERT(!::pthread_mutex_unlock(&mutex_));
}

void ESL_Thread_Condition::wait()
{
    ESL_ASSERT(!::pthread_cond_wait(&cond_, &mutex_));
}

void ESL_Thread_Condition::spin()
{
    const unsigned seen = signals_.load(std::memory_order_acquire);
    unlock();
    spin_until([this, seen] { return signals_.load(std::memory_order_acquire) != seen; });
    lock();
}

bool ESL_Thread_Condition::wait_until(const timespec& deadline)
{
    const int rc = ::pthread_cond_timedwait(&cond_, &mutex_, &deadline);
    ESL_ASSERT(rc == 0 || rc == ETIMEDOUT);
    return rc == 0;
}

void ESL_Thread_Condition::signal()
{
    signals_.fetch_add(1, std::memory_order_release);
    ESL_ASSERT(!::pthread_cond_signal(&cond_));
}

void ESL_Thread_Condition::broadcast()
{
    signals_.fetch_add(1, std::memory_order_release);
    ESL_ASSERT(!::pthread_cond_broadcast(&cond_));
}
