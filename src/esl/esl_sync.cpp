#include "esl/esl_sync.h"

#include <atomic>
#include <cerrno>

#include "esl/esl_assert.h"

namespace {

pthread_mutexattr_t recursive_attr_;
std::atomic<bool> init_esl_sync_objects_called_{false};

void assert_sync_objects_initialised()
{
    if (!init_esl_sync_objects_called_.load(std::memory_order_acquire))
        ESL_assert_failed(__FILE__, __LINE__, "__init_esl_sync_objects_called");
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

ESL_Thread_Mutex::ESL_Thread_Mutex()
{
    init_recursive_mutex(&mutex_);
}

ESL_Thread_Mutex::~ESL_Thread_Mutex()
{
    ESL_ASSERT(!::pthread_mutex_destroy(&mutex_));
}

void ESL_Thread_Mutex::lock()
{
    ESL_ASSERT(!::pthread_mutex_lock(&mutex_));
}

void ESL_Thread_Mutex::unlock()
{
    ESL_ASSERT(!::pthread_mutex_unlock(&mutex_));
}

ESL_Thread_Condition::ESL_Thread_Condition()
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
    ESL_ASSERT(!::pthread_mutex_lock(&mutex_));
}

void ESL_Thread_Condition::unlock()
{
    ESL_ASSERT(!::pthread_mutex_unlock(&mutex_));
}

void ESL_Thread_Condition::wait()
{
    ESL_ASSERT(!::pthread_cond_wait(&cond_, &mutex_));
}

bool ESL_Thread_Condition::wait_until(const timespec& deadline)
{
    const int rc = ::pthread_cond_timedwait(&cond_, &mutex_, &deadline);
    ESL_ASSERT(rc == 0 || rc == ETIMEDOUT);
    return rc == 0;
}

void ESL_Thread_Condition::signal()
{
    ESL_ASSERT(!::pthread_cond_signal(&cond_));
}

void ESL_Thread_Condition::broadcast()
{
    ESL_ASSERT(!::pthread_cond_broadcast(&cond_));
}
