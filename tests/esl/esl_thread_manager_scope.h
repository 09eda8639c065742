// Makes sure the thread manager runs for a test: starts it when the base
// library did not, and stops it again at the end of the scope.
#pragma once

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
