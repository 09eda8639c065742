// Makes sure the thread manager runs for a test: starts it when the base
// library did not, and stops it again at the end of the scope.
#pragma once

#include <chrono>
#include <thread>

#include "esl/esl_object_manager.h"
#include "esl/esl_thread_manager.h"

class ESL_Thread_Manager_Scope
{
public:
    ESL_Thread_Manager_Scope() : owned_(!ESL_Thread_Manager::is_running())
    {
        if (owned_)
            ESL_Thread_Manager::start();
    }

    ~ESL_Thread_Manager_Scope()
    {
        if (owned_ && ESL_Thread_Manager::is_running())
            ESL_Thread_Manager::stop();
    }

    // Runs the thread manager's stop the way the program does, then brings it back.
    void restart()
    {
        if (owned_)
        {
            ESL_Thread_Manager::stop();
            ESL_Thread_Manager::start();
        }
        else
        {
            ESL_Object_Manager::term();
            ESL_Object_Manager::init();
        }
    }

private:
    bool owned_;
};

// Waits up to a few seconds for a condition another thread makes true.
template <class Predicate>
bool eventually(Predicate predicate)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!predicate())
    {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}
