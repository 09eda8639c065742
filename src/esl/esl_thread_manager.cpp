#include "esl/esl_thread_manager.h"

#include <chrono>
#include <condition_variable>
#include <csignal>
#include <mutex>

#include "esl/esl_assert.h"
#include "esl/esl_debug_line_prefix.h"
#include "esl/esl_os.h"
#include "esl/esl_tss.h"

// What the current-thread storage holds for each ESL_Thread.
struct __esl_tss_data
{
    ESL_Thread* thread;
};

struct ESL_Thread_Record
{
    char name[16];
    ESL_Thread_Record* previous;
    ESL_Thread_Record* next;
};

namespace {

// The live threads. Never destroyed: a thread that outlives the manager's
// stop, or even main, still takes itself off the list safely.
struct Live_Threads
{
    std::mutex mutex;
    std::condition_variable all_ended;
    ESL_Thread_Record* head = nullptr;
    ESL_Thread_Record* tail = nullptr;
};

Live_Threads& live_threads()
{
    static Live_Threads* const threads = new Live_Threads;
    return *threads;
}

std::string names_of(const Live_Threads& threads)
{
    std::string names;
    for (const ESL_Thread_Record* record = threads.head; record; record = record->next)
    {
        if (!names.empty())
            names += ' ';
        names += '\'';
        names += record->name;
        names += '\'';
    }
    return names;
}

} // namespace

ESL_Thread_Manager ESL_Thread_Manager::the_manager_;
std::atomic<ESL_Thread_Manager*> ESL_Thread_Manager::instance_{nullptr};
std::atomic<bool> ESL_Thread_Manager::stopping_{false};
std::atomic<int> ESL_Thread_Manager::stop_wait_ms_{ESL_Thread_Manager::default_stop_wait_ms};
ESL_Thread_Mutex* ESL_Thread_Manager::mutex_ = nullptr;
pthread_t ESL_Thread_Manager::main_thread_;
std::atomic<ESL_INT64> ESL_Thread_Manager::thread_count_{0};
ESL_TSS_Adaptor<__esl_tss_data>* ESL_Thread_Manager::current_thread_ = nullptr;
ESL_TSS_Adaptor_Base* ESL_Thread_Manager::head_ = nullptr;

void ESL_Thread_Manager::start()
{
    ESL_ASSERT(!instance_);
    ignore_sigpipe();
    // Threads a timed-out stop left behind keep the structures they were
    // given; only a manager whose threads all ended has released them.
    if (!mutex_)
        mutex_ = new ESL_Thread_Mutex;
    main_thread_ = ESL_OS::current_thread_id();
    instance_.store(&the_manager_, std::memory_order_release);
    if (!current_thread_)
        current_thread_ = new ESL_TSS_Adaptor<__esl_tss_data>;
    ESL_OS::warn("ESL_Thread_Manager has been started, main tid = 0x%x!\n",
                 unsigned(ESL_Debug_Line_Prefix::current_thread_id()));
}

bool ESL_Thread_Manager::stop()
{
    ESL_ASSERT(instance_);
    ESL_OS::warn("ESL_Thread_Manager is stopping...\n");
    stopping_.store(true, std::memory_order_release);
    const bool all_ended = wait_for_threads();
    // Threads still alive keep what they use: the adaptor and the mutex.
    if (all_ended)
    {
        delete current_thread_;
        current_thread_ = nullptr;
    }
    instance_.store(nullptr, std::memory_order_release);
    stopping_.store(false, std::memory_order_release);
    if (!all_ended)
        return false;
    ESL_OS::warn("ESL_Thread_Manager has been shut down\n");
    delete mutex_;
    mutex_ = nullptr;
    return true;
}

ESL_Thread_Record* ESL_Thread_Manager::thread_created(const char* name)
{
    checked_instance();
    auto* record = new ESL_Thread_Record{};
    ESL_OS::copy_string(record->name, name ? name : "", sizeof record->name);
    Live_Threads& threads = live_threads();
    std::lock_guard<std::mutex> guard(threads.mutex);
    record->previous = threads.tail;
    (threads.tail ? threads.tail->next : threads.head) = record;
    threads.tail = record;
    thread_count_.fetch_add(1, std::memory_order_acq_rel);
    return record;
}

void ESL_Thread_Manager::thread_ended(ESL_Thread_Record* record)
{
    ESL_ASSERT(record);
    Live_Threads& threads = live_threads();
    {
        std::lock_guard<std::mutex> guard(threads.mutex);
        (record->previous ? record->previous->next : threads.head) = record->next;
        (record->next ? record->next->previous : threads.tail) = record->previous;
        if (thread_count_.fetch_sub(1, std::memory_order_acq_rel) == 1)
            threads.all_ended.notify_all();
    }
    delete record;
}

// The thread counts from its creation, so the manager is still there, or
// left its structures in place for it.
void ESL_Thread_Manager::register_thread(ESL_Thread* p)
{
    ESL_ASSERT(p);
    for_each_adaptor(&ESL_TSS_Adaptor_Base::thread_started);
    current_thread_->ptr()->thread = p;
}

void ESL_Thread_Manager::unregister_thread()
{
    for_each_adaptor(&ESL_TSS_Adaptor_Base::thread_stopped);
}

ESL_Thread* ESL_Thread_Manager::current_thread()
{
    checked_instance();
    return current_thread_->ptr()->thread;
}

ESL_INT64 ESL_Thread_Manager::thread_count()
{
    return thread_count_.load(std::memory_order_acquire);
}

std::string ESL_Thread_Manager::live_thread_names()
{
    Live_Threads& threads = live_threads();
    std::lock_guard<std::mutex> guard(threads.mutex);
    return names_of(threads);
}

pthread_t ESL_Thread_Manager::main_thread_id()
{
    checked_instance();
    return main_thread_;
}

// Also after a stop that left threads running: the registry is theirs too.
ESL_Thread_Mutex& ESL_Thread_Manager::mutex()
{
    ESL_ASSERT(mutex_);
    return *mutex_;
}

ESL_TSS_Adaptor_Base*& ESL_Thread_Manager::adaptor_head()
{
    return head_;
}

void ESL_Thread_Manager::set_stop_wait_ms(int milliseconds)
{
    stop_wait_ms_.store(milliseconds, std::memory_order_relaxed);
}

ESL_Thread_Manager* ESL_Thread_Manager::checked_instance()
{
    ESL_Thread_Manager* instance_ = ESL_Thread_Manager::instance_.load(std::memory_order_acquire);
    ESL_ASSERT(instance_);
    return instance_;
}

// A peer that goes away must end a write with EPIPE, not the process. The
// thread manager owns the process-wide signal set-up, so it is done here once
// the base library starts.
void ESL_Thread_Manager::ignore_sigpipe()
{
    struct sigaction action = {};
    action.sa_handler = SIG_IGN;
    sigemptyset(&action.sa_mask);
    ESL_ASSERT(::sigaction(SIGPIPE, &action, nullptr) == 0);
}

// Threads that were just stopped, or that end by themselves (self-deleting
// ones), leave the list a moment later; whether all did in time.
bool ESL_Thread_Manager::wait_for_threads()
{
    Live_Threads& threads = live_threads();
    std::unique_lock<std::mutex> lock(threads.mutex);
    if (!threads.head)
        return true;
    ESL_OS::warn("ESL_Thread_Manager waits for %lld threads: %s\n", static_cast<long long>(thread_count_.load()),
                 names_of(threads).c_str());
    const auto wait = std::chrono::milliseconds(stop_wait_ms_.load(std::memory_order_relaxed));
    if (threads.all_ended.wait_for(lock, wait, [&threads] { return threads.head == nullptr; }))
        return true;
    ESL_OS::warn("ESL_Thread_Manager stopped with %lld threads still running: %s\n",
                 static_cast<long long>(thread_count_.load()), names_of(threads).c_str());
    return false;
}

void ESL_Thread_Manager::for_each_adaptor(void (ESL_TSS_Adaptor_Base::*notify)())
{
    std::lock_guard<ESL_Thread_Mutex> guard(*mutex_);
    for (ESL_TSS_Adaptor_Base* adaptor = head_; adaptor; adaptor = adaptor->next_)
        (adaptor->*notify)();
}
