#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <optional>
#include <sched.h>
#include <string>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <time.h>
#include <unistd.h>
#include <utility>
#include <vector>

#include "common/owned_child.h"
#include "common/wait_until.h"
#include "esl/esl_sync.h"
#include "esl/esl_tsan.h"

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

namespace {

// Runs a test with spinning forced on or off, and puts the mode back.
class Spin_Mode_Scope
{
public:
    explicit Spin_Mode_Scope(ESL_Spin_Mode mode) : before_(esl_spin_mode()) { esl_set_spin_mode(mode); }
    ~Spin_Mode_Scope() { esl_set_spin_mode(before_); }

private:
    const ESL_Spin_Mode before_;
};

const ESL_Spin_Mode forced_modes[] = {ESL_Spin_Mode::Always, ESL_Spin_Mode::Never};

} // namespace

// Spin_Then_Park: threads that spin and threads that parked all get the
// mutex in turn, never two at once, also when the owner takes it again.
TEST(EslSync, SpinningMutexExcludesUnderContention)
{
    for (ESL_Spin_Mode mode : forced_modes)
    {
        Spin_Mode_Scope scope(mode);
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
        EXPECT_EQ(4 * 20000, counter) << esl_spin_mode_name(mode);
        EXPECT_FALSE(overlapped) << esl_spin_mode_name(mode);
    }
}

// A waiter that spun out and parked, or parked at once, gets the mutex only
// when the owner lets go, and then does.
TEST(EslSync, WaiterOfSpinningMutexGetsItOnlyWhenTheOwnerLetsGo)
{
    for (ESL_Spin_Mode mode : forced_modes)
    {
        Spin_Mode_Scope scope(mode);
        ESL_Thread_Mutex mutex(ESL_Lock_Wait::Spin_Then_Park);
        std::atomic<bool> waiting{false};
        std::atomic<bool> got_it{false};
        mutex.lock();
        std::thread waiter([&] {
            waiting = true;
            std::lock_guard<ESL_Thread_Mutex> guard(mutex);
            got_it = true;
        });
        while (!waiting)
            std::this_thread::yield();
        // Longer than a spin, so that the waiter mostly parks.
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        EXPECT_FALSE(got_it) << esl_spin_mode_name(mode);
        mutex.unlock();
        waiter.join();
        EXPECT_TRUE(got_it) << esl_spin_mode_name(mode);
    }
}

// Forced on, spin() lets the mutex go: another thread takes it, changes the
// state and signals while the waiter only ever spins (it never parks).
TEST(EslSync, SpinningConditionLetsTheMutexGo)
{
    Spin_Mode_Scope scope(ESL_Spin_Mode::Always);
    ESL_Thread_Condition cond(ESL_Lock_Wait::Spin_Then_Park);
    bool other_ran = false;
    std::unique_lock<ESL_Thread_Condition> lock(cond);
    std::thread other([&] {
        {
            std::lock_guard<ESL_Thread_Condition> guard(cond);
            other_ran = true;
        }
        cond.broadcast();
    });
    // A bound on work (each spin lasts at most esl_lock_spin_ns), never reached
    // unless the mutex stays taken.
    for (long spins = 0; !other_ran && spins < 1000000; ++spins)
        cond.spin();
    EXPECT_TRUE(other_ran);
    lock.unlock();
    other.join();
}

// Forced on, a signal that comes during the spin ends it with true; forced
// off, spin() returns false at once and the waiter parks.
TEST(EslSync, SpinningConditionSeesTheSignalOnlyWhenSpinningIsOn)
{
    {
        Spin_Mode_Scope scope(ESL_Spin_Mode::Always);
        ESL_Thread_Condition cond(ESL_Lock_Wait::Spin_Then_Park);
        std::atomic<bool> done{false};
        std::thread signaller([&] {
            while (!done)
                cond.broadcast();
        });
        // A spin that misses shrinks the budget, so most calls return at once;
        // the bound is generous time for the signaller to run, not a count.
        bool seen = false;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        {
            std::lock_guard<ESL_Thread_Condition> guard(cond);
            while (!seen && std::chrono::steady_clock::now() < deadline)
                seen = cond.spin();
        }
        done = true;
        signaller.join();
        EXPECT_TRUE(seen);
    }
    {
        Spin_Mode_Scope scope(ESL_Spin_Mode::Never);
        ESL_Thread_Condition cond(ESL_Lock_Wait::Spin_Then_Park);
        std::lock_guard<ESL_Thread_Condition> guard(cond);
        EXPECT_FALSE(cond.spin());
    }
}

// The waiter that spins first and then parks sees the state whether the
// waker comes during its spin or after it parked, in either mode: a wake-up
// lost between the spin and the park would hang it.
TEST(EslSync, SpinThenWaitSeesTheStateEarlyOrLate)
{
    for (ESL_Spin_Mode mode : forced_modes)
        for (int delay_ms : {0, 5})
        {
            Spin_Mode_Scope scope(mode);
            ESL_Thread_Condition cond(ESL_Lock_Wait::Spin_Then_Park);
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
                ESL_Spin_Then_Wait waiter(cond);
                while (!ready)
                    waiter.wait();
            }
            waker.join();
        }
}

// The spin decision: forced modes override the machine; automatically, a
// process held to one processor never spins.
TEST(EslSync, SpinDecisionFollowsTheModeAndTheUsableProcessors)
{
    {
        Spin_Mode_Scope scope(ESL_Spin_Mode::Always);
        EXPECT_TRUE(esl_spinning_allowed());
        EXPECT_EQ(esl_lock_spin_ns, ESL_Spin_Budget().next_ns());
    }
    {
        Spin_Mode_Scope scope(ESL_Spin_Mode::Never);
        EXPECT_FALSE(esl_spinning_allowed());
        EXPECT_EQ(0, ESL_Spin_Budget().next_ns());
    }
    cpu_set_t before;
    ASSERT_EQ(0, sched_getaffinity(getpid(), sizeof before, &before));
    cpu_set_t one;
    CPU_ZERO(&one);
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
        if (CPU_ISSET(cpu, &before))
        {
            CPU_SET(cpu, &one);
            break;
        }
    ASSERT_EQ(0, sched_setaffinity(getpid(), sizeof one, &one));
    EXPECT_EQ(1, esl_usable_processors());
    {
        Spin_Mode_Scope scope(ESL_Spin_Mode::Automatic);
        EXPECT_FALSE(esl_spinning_allowed());
        EXPECT_EQ(0, ESL_Spin_Budget().next_ns());
    }
    ASSERT_EQ(0, sched_setaffinity(getpid(), sizeof before, &before));
    EXPECT_LE(esl_usable_processors(), CPU_COUNT(&before));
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

namespace {

// Generous bounds for what a loaded machine may delay.
constexpr auto wait_bound = std::chrono::seconds(30);
constexpr auto child_bound = 2 * wait_bound;

// A child made by fork that runs body and then ends at once.
Owned_Child start_child(const std::function<void()>& body)
{
    Owned_Child child(::fork());
    if (child.pid() == 0)
    {
        body();
        ::_exit(0);
    }
    return child;
}

// How the child ended: "exited" (with 0), "failed" or, when it took longer
// than the bound and was killed, "hung".
std::string end_of_child(Owned_Child& child, std::chrono::seconds bound)
{
    if (!child)
        return "failed";
    const auto deadline = std::chrono::steady_clock::now() + bound;
    int status = 0;
    while (!child.wait(status, WNOHANG))
    {
        if (std::chrono::steady_clock::now() > deadline)
        {
            child.kill();
            return "hung";
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? "exited" : "failed";
}

// The spin sampler thread of this process while it sits in its wait (a
// futex): its task and how often it has blocked so far.
std::optional<std::pair<std::string, long>> waiting_sampler()
{
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task"))
    {
        std::string name;
        long call = -1;
        if (!(std::ifstream(task.path() / "comm") >> name) || name != "esl_spin_sample" ||
            !(std::ifstream(task.path() / "syscall") >> call) || call != SYS_futex)
            continue;
        std::ifstream status(task.path() / "status");
        for (std::string field; status >> field;)
        {
            long switches = 0;
            if (field == "voluntary_ctxt_switches:" && status >> switches)
                return std::make_pair(task.path().filename().string(), switches);
        }
    }
    return std::nullopt;
}

// Whether the sampler thread came to its wait within the bound.
bool sampler_waits()
{
    return waitUntil([] { return waiting_sampler().has_value(); }, wait_bound, std::chrono::microseconds(100));
}

} // namespace

// The parent's sampler waits on its condition variable when the fork comes;
// a child's sampler must not find that variable, or its mutex, still taken
// by the parent's thread. Each stop in the child comes once the child's own
// sampler waits, as it mostly does.
TEST(EslSync, AForkedChildStartsAndStopsASamplerOfItsOwn)
{
    if (esl_thread_sanitizer_build)
        GTEST_SKIP() << "ThreadSanitizer does not let the child of a threaded process start threads";
    Spin_Mode_Scope scope(ESL_Spin_Mode::Automatic);
    const auto child_rounds = [] {
        for (int round = 0; round < 5; ++round)
        {
            esl_set_spin_mode(ESL_Spin_Mode::Automatic);
            if (!sampler_waits())
                ::_exit(2);
            esl_stop_spin_sampler();
        }
    };
    int children = 0;
    for (int forks = 0; children < 20; ++forks)
    {
        ASSERT_LT(forks, 30) << "too many children hung after a fork that came while the sampler ran";
        ASSERT_TRUE(sampler_waits());
        const auto before = waiting_sampler();
        Owned_Child child = start_child(child_rounds);
        const bool sampler_stayed = before && waiting_sampler() == before;
        const std::string end = end_of_child(child, child_bound);
        // A sampler that ran during the fork may have held a lock of the
        // address sanitizer's allocator, which that child then finds taken
        // for ever: the sanitizer's fork is at fault, and the child proves
        // nothing.
        if (end == "hung" && !sampler_stayed)
            continue;
        ASSERT_EQ("exited", end) << "child " << children;
        ++children;
    }
}

// A start that comes while a stop is on its way to the join: the stop must
// still join the sampler it stopped, not a new one that nobody stops. The
// starter starts without pause, the stopper stops after each start. In a
// child, so that a stop that hangs fails the test; in-process under
// ThreadSanitizer, which watches for the races.
TEST(EslSync, SamplerStartedDuringAStopStillLetsTheStopEnd)
{
    const auto starts_and_stops = [] {
        constexpr int stops = 300;
        esl_set_spin_mode(ESL_Spin_Mode::Automatic);
        std::atomic<int> stopped{0};
        std::atomic<bool> started{false};
        std::thread starter([&] {
            while (stopped < stops)
            {
                esl_start_spin_sampler();
                started = true;
            }
        });
        for (int i = 0; i < stops; ++i)
        {
            while (!started.exchange(false))
                std::this_thread::yield();
            esl_stop_spin_sampler();
            ++stopped;
        }
        starter.join();
        esl_stop_spin_sampler();
    };
    if (esl_thread_sanitizer_build)
    {
        Spin_Mode_Scope scope(ESL_Spin_Mode::Automatic);
        starts_and_stops();
        return;
    }
    // The parent's own sampler is stopped through the fork: no thread of
    // the parent may hold a lock of the sanitizer's allocator then.
    esl_stop_spin_sampler();
    Owned_Child child = start_child(starts_and_stops);
    esl_start_spin_sampler();
    EXPECT_EQ("exited", end_of_child(child, child_bound));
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
