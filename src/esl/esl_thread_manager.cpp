#include "esl/esl_thread_manager.h"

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

ESL_Thread_Manager ESL_Thread_Manager::the_manager_;
std::atomic<ESL_Thread_Manager*> ESL_Thread_Manager::instance_{nullptr};
ESL_Thread_Mutex* ESL_Thread_Manager::mutex_ = nullptr;
ESL_Thread_Condition* ESL_Thread_Manager::self_deleting_done_ = nullptr;
pthread_t ESL_Thread_Manager::main_thread_;
std::atomic<ESL_INT64> ESL_Thread_Manager::thread_count_{0};
std::atomic<ESL_INT64> ESL_Thread_Manager::self_deleting_count_{0};
ESL_TSS_Adaptor<__esl_tss_data>* ESL_Thread_Manager::current_thread_ = nullptr;
ESL_TSS_Adaptor_Base* ESL_Thread_Manager::head_ = nullptr;

void ESL_Thread_Manager::start()
{
    ESL_ASSERT(!instance_);
    ignore_sigpipe();
    mutex_ = new ESL_Thread_Mutex;
    self_deleting_done_ = new ESL_Thread_Condition;
    main_thread_ = ESL_OS::current_thread_id();
    thread_count_.store(0);
    self_deleting_count_.store(0);
    instance_.store(&the_manager_, std::memory_order_release);
    current_thread_ = new ESL_TSS_Adaptor<__esl_tss_data>;
    ESL_OS::warn("ESL_Thread_Manager has been started, main tid = 0x%x!\n",
                 unsigned(ESL_Debug_Line_Prefix::current_thread_id()));
}

void ESL_Thread_Manager::stop()
{
    ESL_ASSERT(instance_);
    ESL_OS::warn("ESL_Thread_Manager is stopping...\n");
    wait_for_self_deleting_threads();
    // Checked before anything is torn down: a thread still running would
    // otherwise have its thread-specific data deleted under it.
    ESL_ASSERT(thread_count_ == 0);
    delete current_thread_;
    current_thread_ = nullptr;
    instance_.store(nullptr, std::memory_order_release);
    ESL_OS::warn("ESL_Thread_Manager has been shut down\n");
    delete self_deleting_done_;
    self_deleting_done_ = nullptr;
    delete mutex_;
    mutex_ = nullptr;
}

void ESL_Thread_Manager::register_thread(ESL_Thread* p)
{
    checked_instance();
    ESL_ASSERT(p);
    thread_count_.fetch_add(1, std::memory_order_acq_rel);
    for_each_adaptor(&ESL_TSS_Adaptor_Base::thread_started);
    current_thread_->ptr()->thread = p;
}

void ESL_Thread_Manager::unregister_thread()
{
    checked_instance();
    for_each_adaptor(&ESL_TSS_Adaptor_Base::thread_stopped);
    const ESL_INT64 previous = thread_count_.fetch_sub(1, std::memory_order_acq_rel);
    if (previous <= 0)
        ESL_assert_failed(__FILE__, __LINE__, "thread_count_ > 0");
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

pthread_t ESL_Thread_Manager::main_thread_id()
{
    checked_instance();
    return main_thread_;
}

void ESL_Thread_Manager::self_deleting_thread_added()
{
    checked_instance();
    self_deleting_count_.fetch_add(1, std::memory_order_acq_rel);
}

void ESL_Thread_Manager::self_deleting_thread_finished()
{
    checked_instance();
    std::lock_guard<ESL_Thread_Condition> guard(*self_deleting_done_);
    if (self_deleting_count_.fetch_sub(1, std::memory_order_acq_rel) == 1)
        self_deleting_done_->broadcast();
}

ESL_Thread_Mutex& ESL_Thread_Manager::mutex()
{
    checked_instance();
    return *mutex_;
}

ESL_TSS_Adaptor_Base*& ESL_Thread_Manager::adaptor_head()
{
    return head_;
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

// A thread that deletes itself leaves the count only at its very end, which
// may come just after the application stopped it; give it a moment.
void ESL_Thread_Manager::wait_for_self_deleting_threads()
{
    timespec deadline;
    ::clock_gettime(CLOCK_MONOTONIC, &deadline);
    deadline.tv_sec += self_deleting_wait_ms / 1000;
    std::lock_guard<ESL_Thread_Condition> guard(*self_deleting_done_);
    while (self_deleting_count_.load(std::memory_order_acquire) > 0)
        if (!self_deleting_done_->wait_until(deadline))
            break;
}

void ESL_Thread_Manager::for_each_adaptor(void (ESL_TSS_Adaptor_Base::*notify)())
{
    std::lock_guard<ESL_Thread_Mutex> guard(*mutex_);
    for (ESL_TSS_Adaptor_Base* adaptor = head_; adaptor; adaptor = adaptor->next_)
        (adaptor->*notify)();
}
