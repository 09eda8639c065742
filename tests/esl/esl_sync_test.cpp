#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <time.h>
#include <vector>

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

// Spin_Then_Park: threads that spin and threads that parked all get the
// mutex in turn, never two at once, also when the owner takes it again.
TEST(EslSync, SpinningMutexExcludesUnderContention)
{
    ESL_Thread_Mutex mutex(ESL_Lock_Wait::Spin_Then_Park);
    long counter = 0;
    long inside = 0;
    bool overlapped = false;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 20000; ++i)
            {
                std::lock_guard<ESL_Thread_Mutex> guard(mutex);
                std::lock_guard<ESL_Thread_Mutex> again(mutex);
                overlapped = overlapped || ++inside != 1;
                ++counter;
                --inside;
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(4 * 20000, counter);
    EXPECT_FALSE(overlapped);
}

// A waiter that spun out and parked is woken when the owner lets go.
TEST(EslSync, ParkedWaiterOfSpinningMutexIsWoken)
{
    ESL_Thread_Mutex mutex(ESL_Lock_Wait::Spin_Then_Park);
    std::atomic<bool> waiting{false};
    bool got_it = false;
    mutex.lock();
    std::thread waiter([&] {
        waiting = true;
        std::lock_guard<ESL_Thread_Mutex> guard(mutex);
        got_it = true;
    });
    while (!waiting)
        std::this_thread::yield();
    // Far longer than the spin: the waiter parks.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    mutex.unlock();
    waiter.join();
    EXPECT_TRUE(got_it);
}

// spin() lets the mutex go while it spins (another thread may take it
// meanwhile; with no spin budget it returns at once) and holds it again when
// it returns; a waiter that spins first and then waits sees the state set
// both during its spin and after it parked.
TEST(EslSync, SpinningConditionLetsTheMutexGoAndSeesTheSignal)
{
    ESL_Thread_Condition cond(ESL_Lock_Wait::Spin_Then_Park);
    bool other_ran = false;
    std::thread other([&] {
        {
            std::lock_guard<ESL_Thread_Condition> guard(cond);
            other_ran = true;
        }
        cond.broadcast();
    });
    {
        std::lock_guard<ESL_Thread_Condition> guard(cond);
        int spins = 0;
        while (!other_ran)
        {
            if (spins++ < 100)
                cond.spin();
            else
                cond.wait();
        }
    }
    other.join();

    for (int delay_ms : {0, 30})
    {
        bool ready = false;
        std::thread waker([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(delay_ms));
            {
                std::lock_guard<ESL_Thread_Condition> guard(cond);
                ready = true;
            }
            cond.broadcast();
        });
        {
            std::lock_guard<ESL_Thread_Condition> guard(cond);
            bool spun = false;
            while (!ready)
            {
                if (spun)
                    cond.wait();
                else
                    cond.spin();
                spun = true;
            }
        }
        waker.join();
        EXPECT_TRUE(ready);
    }
}

// (Planned spins: on a busy machine none is made at all.) Spins that miss
// their event shrink the budget until spinning stops; then
// only every probe_interval-th wait spins, whole, and one that sees its
// event brings the whole budget back.
TEST(EslSync, SpinBudgetStopsAfterMissesAndComesBackAfterAHit)
{
    ESL_Spin_Budget budget;
    EXPECT_EQ(esl_lock_spin_ns, budget.planned_ns());
    budget.spun(false);
    EXPECT_LT(budget.planned_ns(), esl_lock_spin_ns);
    EXPECT_GE(budget.planned_ns(), ESL_Spin_Budget::min_spin_ns);
    budget.spun(true);
    EXPECT_EQ(esl_lock_spin_ns, budget.planned_ns());
    while (budget.planned_ns() >= ESL_Spin_Budget::min_spin_ns)
        budget.spun(false);
    int spins = 0;
    for (unsigned wait = 0; wait < 4 * ESL_Spin_Budget::probe_interval; ++wait)
    {
        const long ns = budget.planned_ns();
        if (ns == 0)
            continue;
        EXPECT_EQ(esl_lock_spin_ns, ns);
        ++spins;
        budget.spun(false);
    }
    EXPECT_EQ(4, spins);
    while (budget.planned_ns() == 0)
    {}
    budget.spun(true);
    EXPECT_EQ(esl_lock_spin_ns, budget.planned_ns());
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
