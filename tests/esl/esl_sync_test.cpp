#include <gtest/gtest.h>

#include <mutex>
#include <thread>
#include <time.h>

#include "esl/esl_sync.h"

TEST(EslSync, MutexIsRecursive)
{
    ESL_Thread_Mutex m;
    m.lock();
    m.lock();
    m.unlock();
    m.unlock();
}

TEST(EslSync, ConditionWakesWaiter)
{
    ESL_Thread_Condition cond;
    bool ready = false;
    std::thread t([&] {
        std::lock_guard<ESL_Thread_Condition> guard(cond);
        ready = true;
        cond.signal();
    });
    {
        std::lock_guard<ESL_Thread_Condition> guard(cond);
        while (!ready)
            cond.wait();
    }
    t.join();
    EXPECT_TRUE(ready);
}

TEST(EslSync, TimedWaitTimesOut)
{
    ESL_Thread_Condition cond;
    timespec deadline;
    clock_gettime(CLOCK_MONOTONIC, &deadline);
    deadline.tv_nsec += 10 * 1000 * 1000;
    if (deadline.tv_nsec >= 1000000000)
    {
        deadline.tv_sec += 1;
        deadline.tv_nsec -= 1000000000;
    }
    std::lock_guard<ESL_Thread_Condition> guard(cond);
    EXPECT_FALSE(cond.wait_until(deadline));
}

TEST(EslSyncDeathTest, MutexBeforeInitIsFatal)
{
    EXPECT_DEATH(
        {
            esl_term_sync_objects();
            ESL_Thread_Mutex m;
        },
        "__init_esl_sync_objects_called");
}
