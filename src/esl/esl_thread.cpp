#include "esl/esl_thread.h"

#include <condition_variable>
#include <csignal>
#include <exception>
#include <functional>
#include <fcntl.h>
#include <mutex>
#include <sched.h>
#include <unistd.h>

#include "esl/esl_assert.h"
#include "esl/esl_debug_line_prefix.h"
#include "esl/esl_exception.h"
#include "esl/esl_os.h"
#include "esl/esl_thread_manager.h"

namespace {

// Its only job is to exist: a SIGCONT with a handler and without SA_RESTART
// makes the thread's blocking call return with EINTR.
void ignore_signal(int) {}

// The installed first-look hook and the threads running it. A hook is freed
// only once none runs it any more: whatever it refers to may go as soon as
// it is replaced.
struct First_Look_Hook
{
    std::function<void(ESL_Thread&)> function;
    int running = 0;
};

std::mutex first_look_mutex;
std::condition_variable first_look_returned;
First_Look_Hook* first_look_hook = nullptr;

// The id log lines show for the calling thread, the same as in the debug prefix.
unsigned log_thread_id()
{
    return unsigned(ESL_Debug_Line_Prefix::current_thread_id());
}

} // namespace

ESL_Thread::ESL_Thread(const char* name)
    : id_(), state_(ts_waiting), stop_pipe_{-1, -1}, auto_delete_(false), joined_(false), stops_in_progress_(0),
      record_(nullptr)
{
    // The name is in place before the system thread can read it.
    ESL_OS::copy_string(name_, name ? name : "", sizeof name_);
    open_stop_pipe();
    // Counted before it exists, so the manager's stop can never miss a
    // thread that has not run yet.
    record_ = ESL_Thread_Manager::thread_created(name_);
    const int error = ::pthread_create(&id_, nullptr, &ESL_Thread::thread_entry, this);
    if (error != 0)
    {
        ESL_Thread_Manager::thread_ended(record_);
        ::close(stop_pipe_[0]);
        ::close(stop_pipe_[1]);
        ESL_OS::warn("Failed to create ESL_Thread, name = '%s', error = %d\n", name_, error);
        throw ESL_Exception("Failed to create ESL_Thread, name = '%s', error = %d\n", name_, error);
    }
}

ESL_Thread::~ESL_Thread()
{
    condition_.lock();
    if (state_ == ts_waiting)
    {
        ESL_ASSERT(!auto_delete_);
        state_ = ts_stopping;
        condition_.signal();
        while (state_ != ts_stopped)
            condition_.wait();
    }
    ESL_ASSERT(state_ == ts_stopped);
    condition_.unlock();

    // A self-deleting thread runs this on itself and is detached by its entry;
    // any other thread that has ended is joined here if nobody did.
    if (!joined_ && !::pthread_equal(::pthread_self(), id_))
        join_system_thread();
    ::close(stop_pipe_[0]);
    ::close(stop_pipe_[1]);
}

void ESL_Thread::start()
{
    std::lock_guard<ESL_Thread_Condition> guard(condition_);
    ESL_ASSERT(state_ == ts_waiting);
    state_ = ts_running;
    condition_.signal();
}

void ESL_Thread::stop()
{
    condition_.lock();
    ++stops_in_progress_;
    request_stop();
}

void ESL_Thread::stop_and_join()
{
    assert_joinable();
    stop();
    join_system_thread();
}

void ESL_Thread::join()
{
    assert_joinable();
    join_system_thread();
}

void ESL_Thread::stop_join_and_delete()
{
    stop_and_join();
    delete this;
}

void ESL_Thread::detach_and_stop()
{
    condition_.lock();
    ESL_ASSERT(state_ == ts_running || ESL_OS::current_thread_id() == id_);
    auto_delete_ = true;
    ++stops_in_progress_;
    request_stop();
}

bool ESL_Thread::is_stopping()
{
    std::lock_guard<ESL_Thread_Condition> guard(condition_);
    return state_ == ts_stopping;
}

bool ESL_Thread::is_stopped()
{
    std::lock_guard<ESL_Thread_Condition> guard(condition_);
    ESL_ASSERT(!auto_delete_);
    return state_ == ts_stopped;
}

void ESL_Thread::set_priority(int priority)
{
    sched_param param = {};
    param.sched_priority = priority;
    const int error = ::pthread_setschedparam(id_, SCHED_FIFO, &param);
    if (error != 0)
        ESL_OS::warn("pthread_setschedparam(%d) failed, errno = %d\n", priority, error);
}

int ESL_Thread::get_priority()
{
    int policy = SCHED_OTHER;
    sched_param param = {};
    const int error = ::pthread_getschedparam(id_, &policy, &param);
    if (error != 0)
    {
        ESL_OS::warn("pthread_getschedparam() failed, errno = %d\n", error);
        return 0;
    }
    return policy == SCHED_FIFO ? param.sched_priority : 0;
}

int ESL_Thread::min_priority()
{
    const int priority = ::sched_get_priority_min(SCHED_FIFO);
    if (priority == -1)
    {
        ESL_OS::warn("sched_get_priority_min(SCHED_FIFO) failed, errno = %d\n", errno);
        return 0;
    }
    return priority;
}

int ESL_Thread::max_priority()
{
    const int priority = ::sched_get_priority_max(SCHED_FIFO);
    if (priority == -1)
    {
        ESL_OS::warn("sched_get_priority_max(SCHED_FIFO) failed, errno = %d\n", errno);
        return 0;
    }
    return priority;
}

void ESL_Thread::signal_stop_hook()
{
    const unsigned char byte = stop_byte;
    // A full pipe already holds a wake-up byte, so a failed write loses nothing.
    [[maybe_unused]] const ssize_t written = ::write(stop_pipe_[1], &byte, 1);
    ::pthread_kill(id_, SIGCONT);
}

void* ESL_Thread::thread_entry(void* arg)
{
    prepare_signals();
    static_cast<ESL_Thread*>(arg)->run();
    return nullptr;
}

void ESL_Thread::prepare_signals()
{
    // Threads end only by returning from their body.
    int old_state = 0;
    ESL_ASSERT(!::pthread_setcancelstate(PTHREAD_CANCEL_DISABLE, &old_state));

    // Interrupts are for the main thread.
    sigset_t signal_set;
    sigemptyset(&signal_set);
    sigaddset(&signal_set, SIGINT);
    sigaddset(&signal_set, SIGTERM);
    ESL_ASSERT(!::pthread_sigmask(SIG_BLOCK, &signal_set, 0));

    const int sign = SIGCONT;
    struct sigaction new_action = {};
    struct sigaction old_action = {};
    new_action.sa_handler = &ignore_signal;
    sigfillset(&new_action.sa_mask);
    new_action.sa_flags = 0;
    ESL_ASSERT(sigaction(sign, &new_action, &old_action) == 0);
}

void ESL_Thread::open_stop_pipe()
{
    if (::pipe2(stop_pipe_, O_NONBLOCK | O_CLOEXEC) != 0)
    {
        const int error = errno;
        ESL_OS::warn("ESL_Thread: pipe() failed, error %d\n", error);
        throw ESL_Exception("ESL_Thread: pipe() failed, error %d\n", error);
    }
}

void ESL_Thread::run()
{
    // The system's own name too, so that ps, top and gdb show it.
    ::pthread_setname_np(::pthread_self(), name_);
    run_first_look_hook();
    ESL_Thread_Manager::register_thread(this);
    condition_.lock();
    while (state_ == ts_waiting)
        condition_.wait();
    if (state_ == ts_running)
    {
        condition_.unlock();
        run_body();
        condition_.lock();
    }
    finish();
}

void ESL_Thread::set_first_look_hook(std::function<void(ESL_Thread&)> hook)
{
    std::unique_lock<std::mutex> lock(first_look_mutex);
    First_Look_Hook* const replaced = first_look_hook;
    first_look_hook = hook ? new First_Look_Hook{std::move(hook)} : nullptr;
    if (!replaced)
        return;
    // Only the replaced hook's runs: the new one may hold its threads.
    first_look_returned.wait(lock, [replaced] { return replaced->running == 0; });
    delete replaced;
}

// The hook runs outside the lock: it may hold the thread as long as it likes.
void ESL_Thread::run_first_look_hook()
{
    std::unique_lock<std::mutex> lock(first_look_mutex);
    First_Look_Hook* const hook = first_look_hook;
    if (!hook)
        return;
    ++hook->running;
    lock.unlock();
    hook->function(*this);
    lock.lock();
    if (--hook->running == 0)
        first_look_returned.notify_all();
}

void ESL_Thread::run_body()
{
    try
    {
        execute();
    }
    catch (const ESL_Exception& e)
    {
        ESL_OS::warn("ESL_Thread.0x%x (%s), ESL exception in execute() - '%s'\n", log_thread_id(), name_, e.message());
    }
    catch (const std::exception& e)
    {
        ESL_OS::warn("ESL_Thread.0x%x (%s), std::exception in execute() - '%s'\n", log_thread_id(), name_, e.what());
    }
    catch (...)
    {
        ESL_OS::warn("ESL_Thread.0x%x (%s), unexpected exception in execute()\n", log_thread_id(), name_);
    }
}

// Entered with the lock held once. The object belongs to whoever deletes it as
// soon as the lock is released, so nothing here touches it afterwards.
void ESL_Thread::finish()
{
    state_ = ts_stopped;
    const bool auto_delete = auto_delete_;
    ESL_Thread_Record* const record = record_;
    if (auto_delete)
    {
        while (stops_in_progress_ > 0)
            condition_.wait();
    }
    condition_.broadcast();
    condition_.unlock();

    if (auto_delete)
    {
        delete this;
        ESL_ASSERT(!::pthread_detach(::pthread_self()));
    }
    ESL_Thread_Manager::unregister_thread();
    ESL_Thread_Manager::thread_ended(record);
}

// Entered with the lock held once and stops_in_progress_ counted; releases both.
// The hook runs outside the lock: it may take locks of its own.
void ESL_Thread::request_stop()
{
    switch (state_)
    {
    case ts_waiting:
        // The hook runs here too: a stop that comes before the body could
        // run still releases what the body would have released at its end.
        state_ = ts_stopping;
        condition_.signal();
        condition_.unlock();
        signal_stop_hook();
        condition_.lock();
        break;
    case ts_running:
        state_ = ts_stopping;
        condition_.unlock();
        signal_stop_hook();
        condition_.lock();
        break;
    case ts_stopping:
    case ts_stopped: break;
    default: ESL_ASSERT(0);
    }
    if (--stops_in_progress_ == 0)
        condition_.broadcast();
    condition_.unlock();
}

void ESL_Thread::join_system_thread()
{
    ESL_ASSERT(!::pthread_join(id_, 0));
    joined_ = true;
}

void ESL_Thread::assert_joinable()
{
    std::lock_guard<ESL_Thread_Condition> guard(condition_);
    ESL_ASSERT(!auto_delete_ && (state_ != ts_waiting));
}
