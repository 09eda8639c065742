/*
 * Checks a leader/follower thread pool, in which one worker at a time waits for an event, takes
 * it, hands the leadership on and then processes it. Queue_Pool supplies the event source: post()
 * fills a queue under a mutex, and handle_events() takes one event and passes it to the test's
 * function outside that mutex. In keep mode the leader hands over only if more events are queued,
 * and post() promotes a follower when nobody is waiting. Tally records which worker handled which
 * event, and the fixture checks after each test that no pool thread is left.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "common/wait_until.h"
#include "esl/esl_exception.h"
#include "esl/esl_lf_thread_pool.h"
#include "esl/esl_thread.h"
#include "esl/esl_thread_manager.h"
#include "esl_thread_manager_scope.h"

namespace {

// The two throwing kinds differ in whether the leadership was already passed on; the pool must end
// up with a leader in both cases.
enum class Event_Kind
{
    normal,
    throw_before_promote,
    throw_after_promote,
};

// For normal events id is an index into Tally::handled. Throwing events may carry -1, as they
// never reach the processor.
struct Event
{
    int id;
    Event_Kind kind = Event_Kind::normal;
};

// A pool serving a queue of events; it watches that at most one worker at a
// time waits for events, and hands each taken event to a test function.
class Queue_Pool : public ESL_LF_Thread_Pool_Manager
{
public:
    using Processor = std::function<void(const Event&, unsigned worker)>;

    // keep: the leader keeps the leadership through an event when no other
    // waits, and an event posted while nobody waits promotes a new one.
    Queue_Pool(unsigned workers, Processor processor, bool keep = false)
        : ESL_LF_Thread_Pool_Manager(workers), processor_(std::move(processor)), keep_(keep)
    {}
    // Stops here and not just in the base class: the workers use this class's members and virtual
    // functions, which are gone once its destructor has finished.
    ~Queue_Pool() override { stop(); }

    void post(Event event)
    {
        bool unattended = false;
        {
            std::lock_guard<std::mutex> guard(mutex_);
            queue_.push_back(event);
            // Read under the same mutex that the leader holds while it takes an event and checks
            // the queue. So either the leader sees this event and promotes, or post() sees that
            // nobody waits; no event falls between the two.
            unattended = waiting_leaders_ == 0;
            wake_.notify_one();
        }
        if (keep_ && unattended)
            promote_deferred();
    }

    int max_waiting_leaders() const { return max_waiting_leaders_; }
    int waiting_leaders() const { return waiting_leaders_; }
    int on_stop_calls() const { return on_stop_calls_; }

protected:
    int handle_events(unsigned worker) override
    {
        std::unique_lock<std::mutex> lock(mutex_);
        // Counted before the wait, which releases the mutex. A second worker let in by mistake
        // could then enter as well and raise the maximum to 2.
        enter_leader_section();
        wake_.wait(lock, [&] { return !queue_.empty() || stop_requested(); });
        --waiting_leaders_;
        // A stop takes precedence over queued events, which stay unprocessed; -1 ends the worker's
        // loop.
        if (stop_requested())
            return -1;
        const Event event = queue_.front();
        queue_.pop_front();
        bool promote = true;
        if (keep_)
        {
            // Must happen before the mutex is released, so that a post() that finds nobody waiting
            // calls promote_deferred() only after the leadership was marked as kept.
            keep_leadership();
            promote = !queue_.empty();
        }
        // Released before promotion and processing, so that the next leader can wait for events
        // while this worker is busy.
        lock.unlock();

        if (event.kind == Event_Kind::throw_before_promote)
            throw ESL_Exception("%s", "before promotion");
        if (promote)
            promote_new_leader();
        if (event.kind == Event_Kind::throw_after_promote)
            throw std::runtime_error("after promotion");
        // Runs without the mutex and possibly on several workers at once, so processors must guard
        // their own shared data.
        processor_(event, worker);
        return 0;
    }

    void on_stop() override
    {
        ++on_stop_calls_;
        // With the mutex held, no worker can be between testing its condition and going to sleep,
        // so the wake-up is not missed.
        std::lock_guard<std::mutex> guard(mutex_);
        wake_.notify_all();
    }

private:
    void enter_leader_section()
    {
        const int now = ++waiting_leaders_;
        int seen = max_waiting_leaders_;
        // A failed exchange reloads seen, so the loop ends once the maximum is stored or another
        // thread has stored one at least as high.
        while (now > seen && !max_waiting_leaders_.compare_exchange_weak(seen, now))
        {}
    }

    Processor processor_;
    const bool keep_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Event> queue_;
    // Changed only with mutex_ held; atomic so that the tests can read it without the lock.
    std::atomic<int> waiting_leaders_{0};
    std::atomic<int> max_waiting_leaders_{0};
    std::atomic<int> on_stop_calls_{0};
};

// Counts how often each event was processed and by which workers.
struct Tally
{
    explicit Tally(int events) : handled(events) {}

    void record(const Event& event, unsigned worker)
    {
        ++handled[event.id];
        // One bit for each worker: worker 0 sets 1, worker 2 sets 4.
        workers_used |= 1u << worker;
        // Raised last, so whoever sees total reach the number of events also sees the other counts
        // complete.
        ++total;
    }

    bool each_once() const
    {
        return std::all_of(handled.begin(), handled.end(), [](const std::atomic<int>& n) { return n == 1; });
    }

    std::vector<std::atomic<int>> handled;
    std::atomic<unsigned> workers_used{0};
    std::atomic<int> total{0};
};

class ESL_LF_Thread_Pool_Test : public ::testing::Test
{
protected:
    // Runs while manager_ still exists, but after the pools local to the test body were destroyed
    // and their workers joined.
    void TearDown() override { EXPECT_EQ(0, ESL_Thread_Manager::thread_count()); }

    ESL_Thread_Manager_Scope manager_;
};

} // namespace

TEST_F(ESL_LF_Thread_Pool_Test, SingleWorkerLeadsAgainForEveryEvent)
{
    const int events = 50;
    Tally tally(events);
    std::atomic<bool> names_ok{true};
    Queue_Pool pool(1, [&](const Event& event, unsigned worker) {
        // Reading and then storing the flag is not one atomic step, which is enough here as the
        // only worker is the only writer.
        names_ok = names_ok && std::string(ESL_Thread_Manager::current_thread()->name()) == "lftp_worker";
        tally.record(event, worker);
    });
    pool.start();
    for (int i = 0; i < events; ++i)
        pool.post({i});
    ASSERT_TRUE(waitUntil([&] { return tally.total == events; }));
    pool.stop();
    EXPECT_TRUE(tally.each_once());
    EXPECT_EQ(1u, tally.workers_used);
    EXPECT_TRUE(names_ok);
}

// Many events posted from two threads: each is handled once, and never do
// two workers wait for events at once; keep as for Queue_Pool.
static void expect_concurrent_events_handled_once(bool keep)
{
    const int events = 4000;
    Tally tally(events);
    Queue_Pool pool(
        4,
        [&](const Event& event, unsigned worker) {
            tally.record(event, worker);
            // Gives the other workers a chance to run, so that taking and processing events
            // overlap more often.
            std::this_thread::yield();
        },
        keep);
    pool.start();
    std::thread first([&] {
        for (int i = 0; i < events; i += 2)
            pool.post({i});
    });
    std::thread second([&] {
        for (int i = 1; i < events; i += 2)
            pool.post({i});
    });
    first.join();
    second.join();
    ASSERT_TRUE(waitUntil([&] { return tally.total == events; }));
    pool.stop();
    EXPECT_TRUE(tally.each_once());
    // Exactly 1: at least one worker did wait, and never two together.
    EXPECT_EQ(1, pool.max_waiting_leaders());
}

TEST_F(ESL_LF_Thread_Pool_Test, ConcurrentEventsAreEachHandledOnceByOneLeaderAtATime)
{
    expect_concurrent_events_handled_once(false);
}

TEST_F(ESL_LF_Thread_Pool_Test, AnotherWorkerLeadsWhileTheFirstProcesses)
{
    std::mutex mutex;
    std::condition_variable changed;
    bool second_done = false;
    // 99 is no worker's index, so the checks against 2 at the end also catch a processor that
    // never ran.
    unsigned first_worker = 99, second_worker = 99;
    Queue_Pool pool(2, [&](const Event& event, unsigned worker) {
        std::unique_lock<std::mutex> lock(mutex);
        if (event.id == 0)
        {
            first_worker = worker;
            // Blocks until the next event was taken and processed elsewhere.
            changed.wait_for(lock, std::chrono::seconds(10), [&] { return second_done; });
            return;
        }
        second_worker = worker;
        second_done = true;
        changed.notify_all();
    });
    pool.start();
    pool.post({0});
    pool.post({1});
    ASSERT_TRUE(waitUntil([&] {
        std::lock_guard<std::mutex> guard(mutex);
        return second_done;
    }));
    pool.stop();
    EXPECT_NE(first_worker, second_worker);
    EXPECT_LT(first_worker, 2u);
    EXPECT_LT(second_worker, 2u);
}

// A leader that keeps the leadership through its events serves a stream
// that comes one event at a time alone: no follower wakes.
TEST_F(ESL_LF_Thread_Pool_Test, KeptLeadershipServesAStreamOnOneWorker)
{
    const int events = 30;
    Tally tally(events);
    Queue_Pool pool(
        3, [&](const Event& event, unsigned worker) { tally.record(event, worker); }, true);
    pool.start();
    for (int i = 0; i < events; ++i)
    {
        // The leader must be waiting again before the next post; otherwise post() would find
        // nobody waiting and promote a follower, and a second worker would join in.
        ASSERT_TRUE(waitUntil([&] { return tally.total == i && pool.waiting_leaders() == 1; }));
        pool.post({i});
    }
    ASSERT_TRUE(waitUntil([&] { return tally.total == events; }));
    pool.stop();
    EXPECT_TRUE(tally.each_once());
    // Any of the three workers may have become the leader, so only the number of bits set is
    // checked.
    EXPECT_EQ(1, __builtin_popcount(tally.workers_used));
}

// An event that comes while the leader still processes its own, keeping
// the leadership, promotes a follower: the first event waits for the second.
TEST_F(ESL_LF_Thread_Pool_Test, EventDuringAKeptLeadersProcessingPromotesAFollower)
{
    std::mutex mutex;
    std::condition_variable changed;
    bool first_started = false;
    bool second_done = false;
    unsigned first_worker = 99, second_worker = 99;
    Queue_Pool pool(
        2,
        [&](const Event& event, unsigned worker) {
            std::unique_lock<std::mutex> lock(mutex);
            if (event.id == 0)
            {
                first_worker = worker;
                first_started = true;
                changed.notify_all();
                // Releases the mutex while waiting, so the other worker can record itself. The
                // time limit turns a missing promotion into a failed test instead of a hang.
                changed.wait_for(lock, std::chrono::seconds(10), [&] { return second_done; });
                return;
            }
            second_worker = worker;
            second_done = true;
            changed.notify_all();
        },
        true);
    pool.start();
    pool.post({0});
    {
        std::unique_lock<std::mutex> lock(mutex);
        // Event 1 may be posted only when event 0 is being processed. Were it queued earlier, the
        // leader itself could see it and promote, and the path through promote_deferred() would go
        // untested.
        changed.wait(lock, [&] { return first_started; });
    }
    pool.post({1});
    ASSERT_TRUE(waitUntil([&] {
        std::lock_guard<std::mutex> guard(mutex);
        return second_done;
    }));
    pool.stop();
    EXPECT_NE(first_worker, second_worker);
}

TEST_F(ESL_LF_Thread_Pool_Test, KeptLeadershipHandlesConcurrentEventsOnceWithOneLeaderAtATime)
{
    expect_concurrent_events_handled_once(true);
}

TEST_F(ESL_LF_Thread_Pool_Test, ExceptionFromHandleEventsIsLoggedAndThePoolKeepsServing)
{
    // With one worker the thread that threw must lead again itself; with three another one can
    // take over.
    for (unsigned workers : {1u, 3u})
    {
        const int events = 20;
        Tally tally(events);
        Queue_Pool pool(workers, [&](const Event& event, unsigned worker) { tally.record(event, worker); });
        ::testing::internal::CaptureStderr();
        pool.start();
        pool.post({-1, Event_Kind::throw_before_promote});
        pool.post({-1, Event_Kind::throw_after_promote});
        for (int i = 0; i < events; ++i)
            pool.post({i});
        // Only stored for now: the pool is stopped and the capture of stderr ended before an
        // assertion can leave the test.
        const bool served = waitUntil([&] { return tally.total == events; });
        pool.stop();
        const std::string log = ::testing::internal::GetCapturedStderr();
        ASSERT_TRUE(served) << workers << " workers";
        EXPECT_TRUE(tally.each_once());
        EXPECT_NE(std::string::npos, log.find(", ESL exception in handle_events() - 'before promotion'\n")) << log;
        EXPECT_NE(std::string::npos, log.find(", std::exception in handle_events() - 'after promotion'\n")) << log;
        EXPECT_NE(std::string::npos, log.find("ESL_LF_Thread_Pool_Manager, worker ")) << log;
        EXPECT_EQ(1, pool.max_waiting_leaders());
    }
}

TEST_F(ESL_LF_Thread_Pool_Test, StopWakesEveryWaitingWorkerAndJoinsThem)
{
    Queue_Pool pool(3, [](const Event&, unsigned) {});
    pool.start();
    // Makes sure that a worker is really asleep in its wait, so that stop() has something to wake.
    ASSERT_TRUE(waitUntil([&] { return pool.waiting_leaders() == 1; }));
    EXPECT_TRUE(waitUntil([] { return ESL_Thread_Manager::thread_count() == 3; }));
    EXPECT_FALSE(pool.stop_requested());
    pool.stop();
    EXPECT_TRUE(pool.stop_requested());
    EXPECT_EQ(0, ESL_Thread_Manager::thread_count());
    pool.stop();
    // on_stop() runs for each stop(), even a repeated one; the destructor's own call comes after
    // this check.
    EXPECT_EQ(2, pool.on_stop_calls());
}

TEST_F(ESL_LF_Thread_Pool_Test, UnstartedPoolCanBeStoppedOrDestroyed)
{
    {
        Queue_Pool stopped(2, [](const Event&, unsigned) {});
        stopped.stop();
    }
    // Has no destructor that calls stop(), so the base class alone must cope with a pool that
    // never started.
    struct Plain_Pool : ESL_LF_Thread_Pool_Manager
    {
        Plain_Pool() : ESL_LF_Thread_Pool_Manager(2) {}
        int handle_events(unsigned) override { return -1; }
    };
    delete new Plain_Pool;
}

TEST_F(ESL_LF_Thread_Pool_Test, PoolWithoutWorkersIsFatal)
{
    // Starts the test program afresh for the death test instead of only forking, which does not
    // depend on the state of other threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct Empty_Pool : ESL_LF_Thread_Pool_Manager
    {
        Empty_Pool() : ESL_LF_Thread_Pool_Manager(0) {}
        int handle_events(unsigned) override { return -1; }
    };
    EXPECT_DEATH(Empty_Pool pool, "Condition: 'thread_count'");
}
