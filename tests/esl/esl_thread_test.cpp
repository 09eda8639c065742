/*
 * Drives ESL_Thread and its manager through creation, start, stop, join, self-deletion and a
 * shut-down of the base library with threads still alive. A test usually hands a lambda or
 * wait_for_stop to a Function_Thread, follows it from its own thread through atomics and
 * waitUntil, then checks the manager's thread count or the captured log. The fixture's manager
 * scope keeps the manager running around the test body, and its tear-down waits until no thread is
 * counted. The stop wait and the manager are shared by the process, so a test that changes either
 * here puts it back.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <functional>
#include <memory>
#include <poll.h>
#include <stdexcept>
#include <string>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>

#include "esl/esl_debug_group.h"
#include "esl/esl_exception.h"
#include "esl/esl_object_manager.h"
#include "esl/esl_string.h"
#include "esl/esl_thread.h"
#include "esl/esl_thread_manager.h"
#include "esl/esl_tss.h"
#include "esl/esl_tsan.h"
#include "common/captured_log.h"
#include "common/first_look_gate.h"
#include "common/wait_until.h"
#include "esl_thread_manager_scope.h"

// The last two tests name this group at level 1 in their Captured_Log and print at level 1.
ESL_DEBUG_GROUP(esl_thread_ending_late)

namespace {

// A stop wait that a loaded machine cannot outlast, for the tests whose
// threads must all end within it.
constexpr int generous_stop_wait_ms = 120000;

// A thread whose body is a function given by the test.
class Function_Thread : public ESL_Thread
{
public:
    // The body receives the thread object itself, so a lambda can reach stop_pipe_fd() without
    // capturing a variable that is still being constructed. Locals it captures by reference must
    // be declared before the thread.
    Function_Thread(const char* name, std::function<void(Function_Thread&)> body)
        : ESL_Thread(name), body_(std::move(body))
    {}

protected:
    void execute() override { body_(*this); }

private:
    // Destroyed before the ESL_Thread destructor runs, so the body must have returned by the time
    // the object goes.
    std::function<void(Function_Thread&)> body_;
};

// The usual body: sleep in poll on the stop pipe until a stop is requested.
void wait_for_stop(ESL_Thread& thread)
{
    // The state is tested before each poll, so a stop requested before the body gets here ends it
    // at once. A poll cut short by a signal just leads to another test.
    while (!thread.is_stopping())
    {
        // No time limit: input on the pipe or a signal has to end the sleep.
        pollfd fd = {thread.stop_pipe_fd(), POLLIN, 0};
        ::poll(&fd, 1, -1);
    }
}

// True once the kernel thread sits in the given system call.
bool blocked_in_syscall(pid_t tid, long number)
{
    // The file starts with the system call's number while the thread is blocked in one, and with a
    // word instead of a number while it runs.
    std::ifstream file("/proc/self/task/" + std::to_string(tid) + "/syscall");
    long current = -1;
    // The extraction has to be tested first: when it fails on a word it stores 0, which is the
    // number of read on x86-64 and would look like a match.
    return file >> current && current == number;
}

// EXPECT_DEATH takes a regular expression, while the assertion texts hold C++ operators that must
// match literally. For example "(state_ != ts_waiting)" becomes "\(state_ != ts_waiting\)".
std::string regex_quote(const std::string& text)
{
    std::string quoted;
    for (char c : text)
    {
        if (std::string("\\^$.|?*+()[]{}").find(c) != std::string::npos)
            quoted += '\\';
        quoted += c;
    }
    return quoted;
}

class ESL_Thread_Test : public ::testing::Test
{
protected:
    void TearDown() override
    {
        // Runs while manager_ still exists, so the count can be asked for. It waits instead of
        // checking once, because a self-deleting thread sets its flag in the derived destructor,
        // before the rest of its ending is done.
        EXPECT_TRUE(waitUntil([] { return ESL_Thread_Manager::thread_count() == 0; }));
    }

    ESL_Thread_Manager_Scope manager_;
};

// gtest restores its flags after each test, so the style set here does not reach the tests of the
// other fixture.
class ESL_Thread_Death_Test : public ESL_Thread_Test
{
protected:
    // The child re-runs only this test, so the threads of the parent don't matter.
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

} // namespace

// The count reaches 1 without a call of start(): the thread exists from its construction and
// waits. The flag is read after the inner block, so a body run by the destructor would show too.
TEST_F(ESL_Thread_Test, UnstartedThreadNeverRunsItsBody)
{
    std::atomic<bool> ran{false};
    {
        Function_Thread thread("idle", [&](Function_Thread&) { ran = true; });
        EXPECT_TRUE(waitUntil([] { return ESL_Thread_Manager::thread_count() == 1; }));
    }
    EXPECT_FALSE(ran);
    // Checked without waiting: the destructor may return only when the thread has left the count.
    EXPECT_EQ(0, ESL_Thread_Manager::thread_count());
}

TEST_F(ESL_Thread_Test, StopOnUnstartedThreadSkipsTheBody)
{
    std::atomic<bool> ran{false};
    Function_Thread thread("idle", [&](Function_Thread&) { ran = true; });
    // Takes the thread out of its waiting state without a start. Without this call the join()
    // below would hit the assertion tested in MisuseOfTheStateMachineIsFatal.
    thread.stop();
    thread.join();
    EXPECT_TRUE(thread.is_stopped());
    EXPECT_FALSE(ran);
}

TEST_F(ESL_Thread_Test, StopWakesBodyPollingTheStopPipe)
{
    // Starts at -1, which no byte read as unsigned char can give, so a read that fails cannot pass
    // for the stop byte.
    std::atomic<int> byte{-1};
    std::atomic<bool> started{false};
    Function_Thread thread("poller", [&](Function_Thread& self) {
        started = true;
        pollfd fd = {self.stop_pipe_fd(), POLLIN, 0};
        // A failure here returns from the lambda only: the body ends, and the test goes on with
        // the failure recorded.
        ASSERT_EQ(1, ::poll(&fd, 1, -1));
        unsigned char c = 0;
        if (::read(self.stop_pipe_fd(), &c, 1) == 1)
            byte = c;
    });
    EXPECT_FALSE(thread.is_stopping());
    thread.start();
    // Without this wait the stop could come before the body has begun, and the wake-up from poll
    // would go untested.
    ASSERT_TRUE(waitUntil([&] { return started.load(); }));
    EXPECT_EQ(1, ESL_Thread_Manager::thread_count());
    thread.stop_and_join();
    EXPECT_EQ(ESL_Thread::stop_byte, byte);
    EXPECT_TRUE(thread.is_stopped());
    // No waiting here either: after stop_and_join() the count must already be down, although the
    // object still exists.
    EXPECT_EQ(0, ESL_Thread_Manager::thread_count());
}

TEST_F(ESL_Thread_Test, StopInterruptsBlockingReadWithSigcont)
{
    // Nothing is written to this pipe and its write end stays open, so the read can see neither
    // data nor end of file. Only a signal can end it.
    int other_pipe[2];
    ASSERT_EQ(0, ::pipe(other_pipe));
    std::atomic<pid_t> tid{0};
    std::atomic<int> read_errno{0};
    Function_Thread thread("reader", [&](Function_Thread&) {
        // The kernel's thread id, since /proc lists threads by it and not by the pthread id.
        tid = ::gettid();
        char c;
        if (::read(other_pipe[0], &c, 1) < 0)
            read_errno = errno;
    });
    thread.start();
    // Makes sure the stop meets a read that is already asleep. The value 0 means the body has not
    // stored its id yet.
    ASSERT_TRUE(waitUntil([&] { return tid != 0 && blocked_in_syscall(tid, SYS_read); }));
    thread.stop_and_join();
    // EINTR needs a SIGCONT handler installed without SA_RESTART; the next test checks both
    // conditions.
    EXPECT_EQ(EINTR, read_errno);
    ::close(other_pipe[0]);
    ::close(other_pipe[1]);
}

TEST_F(ESL_Thread_Test, ThreadRunsWithInterruptsBlockedAndSigcontHandled)
{
    // Each flag starts at the opposite of what is expected below, so a body that never ran fails
    // the test.
    std::atomic<bool> int_blocked{false}, term_blocked{false}, cont_blocked{true}, cont_restarts{true},
        cont_default{true};
    std::atomic<ESL_Thread*> current{nullptr};
    Function_Thread thread("signals", [&](Function_Thread&) {
        // With a null new set, pthread_sigmask changes nothing and just reports the mask of the
        // calling thread, so it has to be asked from inside the body.
        sigset_t mask;
        ::pthread_sigmask(SIG_BLOCK, nullptr, &mask);
        int_blocked = sigismember(&mask, SIGINT) == 1;
        term_blocked = sigismember(&mask, SIGTERM) == 1;
        cont_blocked = sigismember(&mask, SIGCONT) == 1;
        struct sigaction action = {};
        ::sigaction(SIGCONT, nullptr, &action);
        // With SA_RESTART the kernel would resume a blocking read after the handler, and a stop
        // could not interrupt it.
        cont_restarts = (action.sa_flags & SA_RESTART) != 0;
        // Under the default or the ignoring action no handler runs, and a blocked read would sleep
        // on.
        cont_default = action.sa_handler == SIG_DFL || action.sa_handler == SIG_IGN;
        current = ESL_Thread_Manager::current_thread();
    });
    thread.start();
    thread.join();
    EXPECT_TRUE(int_blocked);
    EXPECT_TRUE(term_blocked);
    EXPECT_FALSE(cont_blocked);
    EXPECT_FALSE(cont_restarts);
    EXPECT_FALSE(cont_default);
    EXPECT_EQ(&thread, current.load());
    // The test's own thread is not an ESL_Thread, so the manager knows no object for it.
    EXPECT_EQ(nullptr, ESL_Thread_Manager::current_thread());
}

TEST_F(ESL_Thread_Test, SigpipeIsIgnoredWhileTheManagerRuns)
{
    // With SIGPIPE ignored, a write to a pipe or socket whose reader has gone fails with EPIPE
    // instead of ending the process.
    struct sigaction action = {};
    ASSERT_EQ(0, ::sigaction(SIGPIPE, nullptr, &action));
    EXPECT_EQ(SIG_IGN, action.sa_handler);
}

TEST_F(ESL_Thread_Test, LongNameIsCutTo15Characters)
{
    // Twenty letters, of which "abcdefghijklmno" is left: Linux holds a thread name in 16 bytes,
    // the terminating null included.
    Function_Thread thread("abcdefghijklmnopqrst", wait_for_stop);
    EXPECT_STREQ("abcdefghijklmno", thread.name());
    thread.start();
    // Polls, so the test does not depend on the system name being set by the time start() returns.
    EXPECT_TRUE(waitUntil([&] {
        char system_name[16] = {};
        return ::pthread_getname_np(thread.id(), system_name, sizeof system_name) == 0 &&
               std::string(system_name) == "abcdefghijklmno";
    }));
    thread.stop_and_join();
}

// Pairs a throw with the text the log must carry for it after the thread's prefix.
struct Thrown_Case
{
    std::function<void()> thrower;
    const char* expected;
};

TEST_F(ESL_Thread_Test, ExceptionEscapingTheBodyIsLoggedAndEndsTheThread)
{
    // One case for each kind the thread tells apart: its own exception class, another
    // std::exception, and a thrown value that is neither. The last has no message to print.
    const Thrown_Case cases[] = {
        {[] { throw ESL_Exception("%s", "no more data"); }, "ESL exception in execute() - 'no more data'"},
        {[] { throw std::runtime_error("bad thing"); }, "std::exception in execute() - 'bad thing'"},
        {[] { throw 42; }, "unexpected exception in execute()"},
    };
    for (const Thrown_Case& c : cases)
    {
        std::atomic<pid_t> tid{0};
        Function_Thread thread("thrower", [&](Function_Thread&) {
            tid = ::gettid();
            c.thrower();
        });
        ::testing::internal::CaptureStderr();
        // The capture is already on, so even a body that throws at once has its line caught.
        thread.start();
        // The capture ends right after this wait, so the line must be written before the state
        // turns to stopped.
        ASSERT_TRUE(waitUntil([&] { return thread.is_stopped(); }));
        const std::string log = ::testing::internal::GetCapturedStderr();
        char prefix[64];
        // The id is printed in lower-case hex: for a thread id of 4660 the prefix is
        // "ESL_Thread.0x1234 (thrower), ".
        std::snprintf(prefix, sizeof prefix, "ESL_Thread.0x%x (thrower), ", unsigned(tid));
        EXPECT_NE(std::string::npos, log.find(std::string(prefix) + c.expected + "\n")) << log;
        // The body has already ended by itself here, so this also shows that a stop after the end
        // is allowed.
        thread.stop_and_join();
    }
}

TEST_F(ESL_Thread_Test, StoppedThreadDeletedWithoutJoinIsJoinedByItsDestructor)
{
    auto* thread = new Function_Thread("unjoined", wait_for_stop);
    thread->start();
    thread->stop();
    // Needed before the delete: destroying a thread that is still running is fatal, as the death
    // test below shows.
    ASSERT_TRUE(waitUntil([&] { return thread->is_stopped(); }));
    delete thread;
    EXPECT_EQ(0, ESL_Thread_Manager::thread_count());
}

TEST_F(ESL_Thread_Test, StopJoinAndDeleteDestroysTheObject)
{
    std::atomic<bool> destroyed{false};
    struct Watched : Function_Thread
    {
        Watched(std::atomic<bool>& flag) : Function_Thread("watched", wait_for_stop), flag_(flag) {}
        // The flag outlives the object, so it can still be read once the thread is deleted.
        ~Watched() override { flag_ = true; }
        std::atomic<bool>& flag_;
    };
    auto* thread = new Watched(destroyed);
    thread->start();
    thread->stop_join_and_delete();
    // Read without waiting: the deletion must be complete when stop_join_and_delete() returns, and
    // the pointer is dead from then on.
    EXPECT_TRUE(destroyed);
}

namespace {

// Records its destruction; its stop hook lingers after waking the body, so a
// deletion that doesn't wait for stop() to return touches freed memory.
class Self_Deleting_Thread : public ESL_Thread
{
public:
    // Objects must come from new, since they end by deleting themselves. stop_itself chooses
    // whether the body or the test calls detach_and_stop(), and the name lets a First_Look_Gate
    // pick the thread.
    Self_Deleting_Thread(std::atomic<bool>& destroyed, bool stop_itself, int slow_destructor_ms = 0,
                         const char* name = "self_deleting")
        : ESL_Thread(name), destroyed_(destroyed), stop_itself_(stop_itself), slow_destructor_ms_(slow_destructor_ms)
    {}

    ~Self_Deleting_Thread() override
    {
        // The sleep comes before the flag, so a manager stop that does not wait for the destructor
        // to finish finds the flag still false.
        std::this_thread::sleep_for(std::chrono::milliseconds(slow_destructor_ms_));
        destroyed_ = true;
    }

protected:
    void execute() override
    {
        if (stop_itself_)
            detach_and_stop();
        // Also reached after the thread has detached itself, so the object must live until
        // execute() returns. The stop is already requested then, and the loop ends at once.
        wait_for_stop(*this);
    }

    void signal_stop_hook() override
    {
        ESL_Thread::signal_stop_hook();
        // Gives the woken body time to end while stop() is still inside this hook; the line after
        // it then writes to the object.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        hooks_run_ = hooks_run_ + 1;
    }

private:
    // Refers to a local of the test, so the test must see the flag set before it returns.
    std::atomic<bool>& destroyed_;
    const bool stop_itself_;
    const int slow_destructor_ms_;
    int hooks_run_ = 0;
};

} // namespace

TEST_F(ESL_Thread_Test, DetachAndStopDeletesTheThreadAfterStopReturns)
{
    std::atomic<bool> destroyed{false};
    auto* thread = new Self_Deleting_Thread(destroyed, false);
    thread->start();
    thread->detach_and_stop();
    // The deletion happens on the other thread, so the flag has to be waited for.
    EXPECT_TRUE(waitUntil([&] { return destroyed.load(); }));
}

TEST_F(ESL_Thread_Test, ThreadCanDetachAndStopItself)
{
    std::atomic<bool> destroyed{false};
    auto* thread = new Self_Deleting_Thread(destroyed, true);
    // The thread may be gone as soon as it starts, so the pointer is not used after this line.
    thread->start();
    EXPECT_TRUE(waitUntil([&] { return destroyed.load(); }));
}

TEST_F(ESL_Thread_Test, ManagerStopWaitsForSelfDeletingThreads)
{
    ESL_Thread_Manager::set_stop_wait_ms(generous_stop_wait_ms);
    std::atomic<bool> destroyed{false};
    // The 200 ms destructor keeps the thread alive well after detach_and_stop() has returned, so
    // the restart has something to wait for.
    auto* thread = new Self_Deleting_Thread(destroyed, false, 200);
    thread->start();
    thread->detach_and_stop();
    manager_.restart();
    ESL_Thread_Manager::set_stop_wait_ms(ESL_Thread_Manager::default_stop_wait_ms);
    // Read without waiting: the stop inside restart() must have lasted until the destructor set
    // the flag.
    EXPECT_TRUE(destroyed);
}

TEST_F(ESL_Thread_Test, PriorityHelpersUseTheRealTimePolicy)
{
    EXPECT_EQ(sched_get_priority_min(SCHED_FIFO), ESL_Thread::min_priority());
    EXPECT_EQ(sched_get_priority_max(SCHED_FIFO), ESL_Thread::max_priority());
    Function_Thread thread("priority", wait_for_stop);
    thread.start();
    // A thread under the normal scheduling policy reports priority 0, which lies outside the
    // real-time range.
    EXPECT_EQ(0, thread.get_priority());

    const int wanted = ESL_Thread::min_priority();
    ::testing::internal::CaptureStderr();
    thread.set_priority(wanted);
    const std::string log = ::testing::internal::GetCapturedStderr();
    // Without the right to real-time scheduling the call fails and says so.
    if (log.empty())
        EXPECT_EQ(wanted, thread.get_priority());
    else
        EXPECT_EQ(0u, log.find("pthread_setschedparam(" + std::to_string(wanted) + ") failed, errno = ")) << log;
    thread.stop_and_join();
}

namespace {

// Counts the objects alive, so a test can see values being deleted. A copy would be uncounted yet
// still lower the count when destroyed, so values must be made in place.
struct Live_Counter
{
    static inline std::atomic<int> live{0};
    Live_Counter() { ++live; }
    ~Live_Counter() { --live; }
};

struct Tss_Value
{
    // Has no initializer, so the 0 that the test expects must come from the way the adaptor
    // creates the value.
    int number;
    Live_Counter counter;
};

// Counts the notifications the thread manager sends to an adaptor.
class Counting_Adaptor : public ESL_TSS_Adaptor_Base
{
public:
    // Linking in the constructor's body comes after both counters are initialised, and unlinking
    // in the destructor's body comes before they go. A notification between the two finds a
    // complete object.
    Counting_Adaptor() { link(); }
    ~Counting_Adaptor() override { unlink(); }
    void thread_started() override { ++started; }
    void thread_stopped() override { ++stopped; }
    std::atomic<int> started{0};
    std::atomic<int> stopped{0};
};

} // namespace

TEST_F(ESL_Thread_Test, TssGivesEachThreadItsOwnValueAndDeletesItWithTheThread)
{
    // Held by pointer so that the test can destroy the adaptor while it still owns values.
    auto adaptor = std::make_unique<ESL_TSS_Adaptor<Tss_Value>>();
    Tss_Value* mine = adaptor->ptr();
    EXPECT_EQ(0, mine->number);
    mine->number = 7;
    EXPECT_EQ(mine, adaptor->ptr());
    EXPECT_EQ(1, Live_Counter::live);

    std::atomic<Tss_Value*> theirs{nullptr};
    std::atomic<int> their_number{-1};
    Function_Thread thread("tss", [&](Function_Thread&) {
        theirs = adaptor->ptr();
        their_number = adaptor->ptr()->number;
        adaptor->ptr()->number = 5;
    });
    thread.start();
    thread.join();
    // The other value is already deleted here; just its address is compared, and it cannot equal
    // that of a value still alive.
    EXPECT_NE(mine, theirs.load());
    EXPECT_EQ(0, their_number);
    EXPECT_EQ(7, adaptor->ptr()->number);
    // Back to 1 from 2: the thread's value went with the thread, while that of the test's thread
    // stays.
    EXPECT_EQ(1, Live_Counter::live);

    // Threads that are not ESL_Threads keep their values until the adaptor goes.
    std::thread foreign([&] { adaptor->ptr()->number = 3; });
    foreign.join();
    // One value for the test's thread and one left by the foreign thread, which has already ended.
    EXPECT_EQ(2, Live_Counter::live);
    adaptor.reset();
    EXPECT_EQ(0, Live_Counter::live);
}

TEST_F(ESL_Thread_Test, EveryRegisteredAdaptorHearsOfEveryThread)
{
    Counting_Adaptor first;
    auto middle = std::make_unique<Counting_Adaptor>();
    Counting_Adaptor last;
    Function_Thread one("one", [](Function_Thread&) {});
    one.start();
    one.join();
    // Taking out the adaptor registered between the others must leave both of them linked; each
    // then counts 1 + 1 = 2 threads.
    middle.reset();
    Function_Thread two("two", [](Function_Thread&) {});
    two.start();
    two.join();
    EXPECT_EQ(2, first.started);
    EXPECT_EQ(2, first.stopped);
    EXPECT_EQ(2, last.started);
    EXPECT_EQ(2, last.stopped);
}

// A thread started where nothing but the registry's lock orders it after the
// adaptor's construction: the flag is relaxed and orders nothing. The new
// thread's notification, a virtual call on the adaptor, must find it whole;
// a ThreadSanitizer build reports the adaptor's construction otherwise.
TEST_F(ESL_Thread_Test, AnAdaptorHearsOfAThreadStartedElsewhereOnlyWhenWhole)
{
    std::atomic<bool> built{false};
    std::thread starter([&] {
        while (!built.load(std::memory_order_relaxed))
            std::this_thread::yield();
        Function_Thread late("late", [](Function_Thread&) {});
        late.start();
        late.join();
    });
    // Built after the starter thread on purpose: creating a std::thread orders what came before
    // it, which would hide a missing lock.
    Counting_Adaptor adaptor;
    built.store(true, std::memory_order_relaxed);
    starter.join();
    EXPECT_EQ(1, adaptor.started);
    EXPECT_EQ(1, adaptor.stopped);
}

TEST_F(ESL_Thread_Death_Test, MisuseOfTheStateMachineIsFatal)
{
    if (esl_thread_sanitizer_build)
        GTEST_SKIP() << "ThreadSanitizer may report the deliberate misuse as a race and end before the assertion";
    EXPECT_DEATH(
        {
            Function_Thread thread("twice", wait_for_stop);
            thread.start();
            thread.start();
        },
        regex_quote("'state_ == ts_waiting'"));
    // Joining a thread that was neither started nor stopped could wait forever.
    EXPECT_DEATH(
        {
            Function_Thread thread("unstarted", wait_for_stop);
            thread.join();
        },
        regex_quote("'!auto_delete_ && (state_ != ts_waiting)'"));
    // The destructor fails here, at the end of the block, because the thread is still running.
    EXPECT_DEATH(
        {
            Function_Thread thread("running", wait_for_stop);
            thread.start();
        },
        regex_quote("'state_ == ts_stopped'"));
    // Another thread may detach only a running thread; the second half of the condition admits a
    // thread that detaches itself.
    EXPECT_DEATH(
        {
            Function_Thread thread("waiting", wait_for_stop);
            thread.detach_and_stop();
        },
        regex_quote("'state_ == ts_running || ESL_OS::current_thread_id() == id_'"));
}

TEST_F(ESL_Thread_Death_Test, ManagerMisuseIsFatal)
{
    // The fixture has the manager running already, so a second start must fail.
    EXPECT_DEATH(ESL_Thread_Manager::start(), regex_quote("'!instance_'"));
    // The stop takes place in the child process and leaves the parent's manager alone.
    EXPECT_DEATH(
        {
            ESL_Thread_Manager::stop();
            Function_Thread thread("no_manager", wait_for_stop);
        },
        regex_quote("'instance_'"));
}

TEST_F(ESL_Thread_Test, ThreadCountsFromItsCreationNotFromItsFirstRun)
{
    // Must exist before the thread does, so that the thread finds it on its first look at its
    // state.
    First_Look_Gate gate("held");
    Function_Thread thread("held", wait_for_stop);
    ASSERT_TRUE(gate.wait_until_held(1));
    EXPECT_EQ(1, ESL_Thread_Manager::thread_count());
    EXPECT_EQ("'held'", ESL_Thread_Manager::live_thread_names());
    // The thread is declared after the gate and so destroyed first; it has to be let go before
    // that.
    gate.open();
}

// A gate that goes while a thread it held is on its way out of it must wait
// for the thread to leave: otherwise the thread wakes in freed memory, which
// an AddressSanitizer build reports. Each round is one more chance.
TEST_F(ESL_Thread_Test, AGateGoesOnlyOnceNoThreadIsInsideIt)
{
    for (int round = 0; round < 20; ++round)
    {
        auto gate = std::make_unique<First_Look_Gate>("gated");
        Function_Thread held("gated", wait_for_stop);
        ASSERT_TRUE(gate->wait_until_held(1));
        // The gate goes without open(), so its destructor itself must release the held thread and
        // see it out.
        gate.reset();
        held.stop();
        held.join();
    }
}

// The stop of the base library comes while threads have not yet looked at
// their state: a thread stopped before start, one started and stopped, one
// that deletes itself. The manager waits for each, and none of them finds it gone.
TEST_F(ESL_Thread_Test, ManagerStopWaitsForThreadsThatHaveNotRunYet)
{
    First_Look_Gate gate("late");
    std::atomic<bool> destroyed{false};
    Function_Thread never_started("late", wait_for_stop);
    Function_Thread started("late", wait_for_stop);
    auto* self_deleting = new Self_Deleting_Thread(destroyed, false, 0, "late");
    ASSERT_TRUE(gate.wait_until_held(3));
    never_started.stop();
    started.start();
    started.stop();
    self_deleting->start();
    self_deleting->detach_and_stop();
    // Opens the gate only once the manager is stopping, so the stop is sure to meet all three
    // threads before they have run.
    std::thread opener([&gate] {
        waitUntil([] { return ESL_Thread_Manager::is_stopping(); });
        gate.open();
    });
    ESL_Thread_Manager::set_stop_wait_ms(generous_stop_wait_ms);
    testing::internal::CaptureStderr();
    manager_.restart();
    const std::string log = testing::internal::GetCapturedStderr();
    ESL_Thread_Manager::set_stop_wait_ms(ESL_Thread_Manager::default_stop_wait_ms);
    opener.join();
    // One name for each thread counted, repeated when threads share it.
    EXPECT_NE(std::string::npos, log.find("waits for 3 threads: 'late' 'late' 'late'\n")) << log;
    EXPECT_EQ(std::string::npos, log.find("still running")) << log;
    EXPECT_TRUE(destroyed);
    // Two of the thread objects still exist here; the count follows the threads, not the objects.
    EXPECT_EQ(0, ESL_Thread_Manager::thread_count());
}

// A thread nobody stopped is a fault of its owner, but the shut-down names it
// and goes on; the thread still ends cleanly later.
TEST_F(ESL_Thread_Test, ManagerStopNamesAThreadLeftRunningAndGoesOn)
{
    // With no time to wait, the stop gives up on the thread at once and logs its name.
    ESL_Thread_Manager::set_stop_wait_ms(0);
    Function_Thread thread("left_running", wait_for_stop);
    thread.start();
    testing::internal::CaptureStderr();
    manager_.restart();
    const std::string log = testing::internal::GetCapturedStderr();
    ESL_Thread_Manager::set_stop_wait_ms(ESL_Thread_Manager::default_stop_wait_ms);
    EXPECT_NE(std::string::npos, log.find("1 threads still running: 'left_running'")) << log;
    // The thread outlived one manager run and ends under the next, which must count it out
    // correctly.
    thread.stop_and_join();
    EXPECT_EQ(0, ESL_Thread_Manager::thread_count());
}

namespace {

// Long, so that a line cut short would show.
const std::string late_text = "ending late " + std::string(300, '=') + " end";

} // namespace

// A self-deleting thread, asked to stop before the base library stops, logs
// only once the stop waits for it, after the exit queue: the debug manager
// still stands then, and the line is written whole.
TEST_F(ESL_Thread_Test, AThreadEndingDuringTheBaseLibraryStopStillLogs)
{
    Captured_Log log({{"esl_thread_ending_late", 1}});
    ESL_Thread_Manager::set_stop_wait_ms(generous_stop_wait_ms);
    std::atomic<bool> running{false};
    std::atomic<bool> saw_the_stop{false};
    auto* thread = new Function_Thread("ending_late", [&](Function_Thread& self) {
        running = true;
        wait_for_stop(self);
        // Holds the thread back until the manager is in its stop, so the print below falls into
        // the shut-down. The result is kept for the test to check, because waitUntil can give up.
        saw_the_stop = waitUntil([] { return ESL_Thread_Manager::is_stopping(); });
        ESL_DEBUG_PRINT(1, "%s\n", late_text.c_str());
    });
    thread->start();
    // detach_and_stop() from another thread needs a running one, and the wait makes sure that the
    // body has begun.
    ASSERT_TRUE(waitUntil([&] { return running.load(); }));
    thread->detach_and_stop();
    testing::internal::CaptureStderr();
    // Takes down the whole base library, not just the manager, because the debug services are what
    // this test is about.
    ESL_Object_Manager::term();
    ESL_Object_Manager::init();
    const std::string err = testing::internal::GetCapturedStderr();
    ESL_Thread_Manager::set_stop_wait_ms(ESL_Thread_Manager::default_stop_wait_ms);
    EXPECT_TRUE(saw_the_stop);
    EXPECT_EQ(std::string::npos, err.find("still running")) << err;
    const std::string text = log.text();
    EXPECT_EQ(1u, occurrences(text, late_text + "\n")) << text;
}

// A thread that the stop gave up waiting for logs, with a string it makes,
// and uses a thread-specific storage of its own after the stop has
// returned: the services are left to it, and the next start takes them over.
TEST_F(ESL_Thread_Test, AThreadOutlivingTheBaseLibraryStopStillLogsAfterIt)
{
    Captured_Log log({{"esl_thread_ending_late", 1}});
    ESL_Thread_Manager::set_stop_wait_ms(0);
    std::atomic<bool> base_stopped{false};
    std::atomic<bool> logged{false};
    Function_Thread thread("outliving", [&](Function_Thread& self) {
        waitUntil([&] { return base_stopped.load(); });
        // Created after the stop has returned, so it has to register itself while no manager is
        // running.
        ESL_TSS_Adaptor<int> storage;
        *storage.ptr() = 1;
        const ESL_String text = ESL_String::formatted("after the stop, %s", late_text.c_str());
        ESL_DEBUG_PRINT(1, "%s\n", text.c_str());
        logged = true;
        wait_for_stop(self);
    });
    thread.start();
    testing::internal::CaptureStderr();
    ESL_Object_Manager::term();
    base_stopped = true;
    // Keeps init() from running before the thread has logged; otherwise the line could come from
    // the restarted library.
    const bool logged_in_time = waitUntil([&] { return logged.load(); });
    ESL_Object_Manager::init();
    const std::string err = testing::internal::GetCapturedStderr();
    ESL_Thread_Manager::set_stop_wait_ms(ESL_Thread_Manager::default_stop_wait_ms);
    thread.stop_and_join();
    EXPECT_TRUE(logged_in_time);
    EXPECT_NE(std::string::npos, err.find("1 threads still running: 'outliving'")) << err;
    const std::string text = log.text();
    EXPECT_EQ(1u, occurrences(text, "after the stop, " + late_text + "\n")) << text;
}
