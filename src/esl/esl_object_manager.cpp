#include "esl/esl_object_manager.h"

#include <mutex>

#include "esl/esl_assert.h"
#include "esl/esl_debug_manager.h"
#include "esl/esl_exception.h"
#include "esl/esl_os.h"
#include "esl/esl_string_manager.h"
#include "esl/esl_thread_manager.h"

ESL_Object_Manager ESL_Object_Manager::the_manager_;
std::atomic<ESL_INT64> ESL_Object_Manager::init_count_{0};
std::atomic<bool> ESL_Object_Manager::active_{false};
std::atomic<ESL_Object_Manager*> ESL_Object_Manager::instance_{nullptr};
ESL_Thread_Mutex* ESL_Object_Manager::mutex_ = nullptr;
ESL_Void_Pointer_Vector* ESL_Object_Manager::exit_queue_ = nullptr;
bool ESL_Object_Manager::services_left_standing_ = false;

void ESL_Object_Manager::init()
{
    if (init_count_.fetch_add(1, std::memory_order_acq_rel) == 0)
        start();
}

void ESL_Object_Manager::term()
{
    if (init_count_.fetch_sub(1, std::memory_order_acq_rel) == 1)
        stop();
}

ESL_Object_Manager* ESL_Object_Manager::instance()
{
    ESL_ASSERT(instance_);
    ESL_ASSERT(active());
    return instance_;
}

void ESL_Object_Manager::add_exit_func(ESL_Exit_Func function)
{
    ESL_ASSERT(active());
    std::lock_guard<ESL_Thread_Mutex> guard(*mutex_);
    exit_queue_->push_back(reinterpret_cast<void*>(function));
}

void ESL_Object_Manager::start()
{
    ESL_ASSERT(!active());
    ESL_ASSERT(!instance_);
    ESL_OS::warn("ESL_Object_Manager is starting...\n");
    exit_queue_ = new ESL_Void_Pointer_Vector(16);
    ESL_OS::drop_privileges();
    const bool standing = services_left_standing_;
    services_left_standing_ = false;
    if (!standing)
        esl_init_sync_objects();
    mutex_ = new ESL_Thread_Mutex;
    if (!standing)
        ESL_String_Manager::start();
    ESL_Thread_Manager::start();
    if (!standing)
        ESL_Debug_Manager::start();
    set_active(true);
    instance_.store(&the_manager_, std::memory_order_release);
    ESL_OS::warn("ESL_Object_Manager has been started!\n");
}

// The stop order, and why:
// 1. The log device hears of the stop while everything still stands.
// 2. Inactive, then the exit queue, last in first out: the singletons close,
//    and stop and join the threads they own.
// 3. The thread manager waits, for a bounded time, for the threads still
//    alive: mostly self-deleting ones, ending by themselves. While they end
//    they may log, use strings and their thread-specific storage, so:
// 4. the debug manager, the string manager and the sync objects stop only
//    after that wait. Threads that outlive it keep them: they are left
//    standing, as the thread manager leaves its own structures, and the
//    next start takes them over.
void ESL_Object_Manager::stop()
{
    ESL_Debug_Manager::on_stop();
    set_active(false);
    run_exit_queue();
    instance_.store(nullptr, std::memory_order_release);
    delete mutex_;
    mutex_ = nullptr;
    delete exit_queue_;
    exit_queue_ = nullptr;
    if (!ESL_Thread_Manager::stop())
    {
        services_left_standing_ = true;
        ESL_OS::warn("ESL_Object_Manager leaves the debug manager, the strings and the sync objects to the threads "
                     "still running\n");
        return;
    }
    ESL_Debug_Manager::stop();
    ESL_String_Manager::stop();
    esl_term_sync_objects();
    ESL_OS::warn("ESL_Object_Manager has been shut down\n");
}

void ESL_Object_Manager::set_active(bool active)
{
    bool current = active_.load(std::memory_order_acquire);
    while (current != active && !active_.compare_exchange_weak(current, active, std::memory_order_acq_rel))
    {}
}

// Last in, first out: later singletons may use earlier ones while closing.
void ESL_Object_Manager::run_exit_queue()
{
    std::lock_guard<ESL_Thread_Mutex> guard(*mutex_);
    ESL_OS::warn("ESL_Object_Manager is stopping, (exit queue: %d items) ...\n", static_cast<int>(exit_queue_->size()));
    for (size_t i = exit_queue_->size(); i-- > 0;)
        run_exit_func(reinterpret_cast<ESL_Exit_Func>(exit_queue_->get(i)));
}

// One failing exit function must not keep the others from releasing their objects.
void ESL_Object_Manager::run_exit_func(ESL_Exit_Func function)
{
    try
    {
        function();
    }
    catch (const ESL_Exception& e)
    {
        ESL_OS::warn("ESL_Exception during at_exit_func: '%s'\n", e.message());
    }
    catch (...)
    {
        ESL_OS::warn("Unknown exception during at_exit_func\n");
    }
}
