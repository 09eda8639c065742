// Brings the base library up and down around the application, and destroys
// the process-wide objects through an exit queue in reverse order of creation.
#pragma once

#include <atomic>

#include "esl/esl_pointer_vector.h"
#include "esl/esl_sync.h"
#include "esl/esl_types.h"

typedef void (*ESL_Exit_Func)();

class ESL_Object_Manager
{
public:
    // Counted: the first init starts the base library, the last term stops it.
    static void init();
    static void term();

    // The running manager; fatal when there is none.
    static ESL_Object_Manager* instance();
    // Read without a lock: singletons test it before queueing themselves.
    static bool active() { return active_.load(std::memory_order_acquire); }

    // Queues a function for the stop; fatal when the manager is not active.
    static void add_exit_func(ESL_Exit_Func function);

private:
    ESL_Object_Manager() = default;

    static void start();
    static void stop();
    static void set_active(bool active);
    static void run_exit_queue();
    static void run_exit_func(ESL_Exit_Func function);

    // The one manager object; its state lives in the static members.
    static ESL_Object_Manager the_manager_;
    static std::atomic<ESL_INT64> init_count_;
    static std::atomic<bool> active_;
    static std::atomic<ESL_Object_Manager*> instance_;
    static ESL_Thread_Mutex* mutex_;
    static ESL_Void_Pointer_Vector* exit_queue_;
    // A stop left the services to threads that outlived its wait.
    static bool services_left_standing_;
};
