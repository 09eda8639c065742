#include "esl/esl_sync.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <time.h>
#include <unistd.h>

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

// Spins until done() or spin_ns have passed; whether done() came. The clock
// is read every few rounds only: a round is a pause of the processor.
template <class Done>
bool spin_until(long spin_ns, Done done)
{
    const long long deadline = now_ns() + spin_ns;
    for (unsigned round = 1;; ++round)
    {
        if (done())
            return true;
        cpu_relax();
        if (round % 16 == 0 && now_ns() > deadline)
            return false;
    }
}

// Spins until done() or the budget's time has passed, which learns whether
// done() came; false at once when the budget allows no spin.
template <class Done>
bool spin_until(ESL_Spin_Budget& budget, Done done)
{
    const long spin_ns = budget.next_ns();
    if (spin_ns == 0)
        return false;
    const bool seen = spin_until(spin_ns, done);
    budget.spun(seen);
    return seen;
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
void lock_mutex(pthread_mutex_t* mutex, ESL_Spin_Budget* budget)
{
    if (!budget)
    {
        ESL_ASSERT(!::pthread_mutex_lock(mutex));
        return;
    }
    if (::pthread_mutex_trylock(mutex) == 0 ||
        spin_until(*budget, [mutex] { return looks_free(mutex) && ::pthread_mutex_trylock(mutex) == 0; }))
        return;
    ESL_ASSERT(!::pthread_mutex_lock(mutex));
}

} // namespace

ESL_Spin_Budget::ESL_Spin_Budget() : budget_ns_(esl_lock_spin_ns) {}

namespace {

constexpr long long oversubscription_check_ns = 50000000;

// Whether more threads are runnable than there are processors, from the
// kernel's count in /proc/loadavg, read at most every 50 ms. Then a spinner
// only takes the time slice of the thread it waits for, and a thread that
// parks is the one the scheduler lets run first when it wakes.
bool machine_oversubscribed()
{
    static std::atomic<long long> checked_ns{-oversubscription_check_ns};
    static std::atomic<bool> oversubscribed{false};
    static const long processors = ::sysconf(_SC_NPROCESSORS_ONLN);
    const long long now = now_ns();
    long long checked = checked_ns.load(std::memory_order_relaxed);
    if (now - checked < oversubscription_check_ns ||
        !checked_ns.compare_exchange_strong(checked, now, std::memory_order_relaxed))
        return oversubscribed.load(std::memory_order_relaxed);
    char text[128] = {};
    const int file = ::open("/proc/loadavg", O_RDONLY | O_CLOEXEC);
    if (file < 0)
        return oversubscribed.load(std::memory_order_relaxed);
    const ssize_t length = ::read(file, text, sizeof text - 1);
    ::close(file);
    // "0.50 0.40 0.30 3/512 4711": the fourth field counts the runnable threads.
    long runnable = 0;
    const char* slash = length > 0 ? std::strchr(text, '/') : nullptr;
    if (slash)
    {
        const char* digits = slash;
        while (digits > text && digits[-1] >= '0' && digits[-1] <= '9')
            --digits;
        runnable = std::strtol(digits, nullptr, 10);
    }
    oversubscribed.store(processors > 0 && runnable > processors, std::memory_order_relaxed);
    return oversubscribed.load(std::memory_order_relaxed);
}

} // namespace

long ESL_Spin_Budget::next_ns()
{
    return machine_oversubscribed() ? 0 : planned_ns();
}

long ESL_Spin_Budget::planned_ns()
{
    const long budget = budget_ns_.load(std::memory_order_relaxed);
    if (budget >= min_spin_ns)
        return budget;
    return skipped_.fetch_add(1, std::memory_order_relaxed) % probe_interval == probe_interval - 1 ? esl_lock_spin_ns
                                                                                                   : 0;
}

void ESL_Spin_Budget::spun(bool saw_event)
{
    const long budget = budget_ns_.load(std::memory_order_relaxed);
    budget_ns_.store(saw_event ? esl_lock_spin_ns : budget - budget / 8, std::memory_order_relaxed);
}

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
    lock_mutex(&mutex_, spin_ ? &lock_spin_ : nullptr);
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
    lock_mutex(&mutex_, spin_ ? &lock_spin_ : nullptr);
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
    const long spin_ns = wait_spin_.next_ns();
    if (spin_ns == 0)
        return;
    const unsigned seen = signals_.load(std::memory_order_acquire);
    unlock();
    wait_spin_.spun(spin_until(spin_ns, [this, seen] { return signals_.load(std::memory_order_acquire) != seen; }));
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
