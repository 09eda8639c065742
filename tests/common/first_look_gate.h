// Holds the ESL_Threads of one name (as given: threads keep its first 15
// characters) just before their first look at their state, until opened: a
// test makes a stop or a shut-down come first.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>

#include "esl/esl_thread.h"

class First_Look_Gate
{
public:
    explicit First_Look_Gate(const std::string& name) : name_(name.substr(0, ESL_Thread::max_name_length))
    {
        ESL_Thread::set_first_look_hook([this](ESL_Thread& thread) {
            if (thread.name() != name_)
                return;
            std::unique_lock<std::mutex> lock(mutex_);
            ++held_;
            changed_.notify_all();
            changed_.wait(lock, [this] { return open_; });
        });
    }
    // Returns once no thread is inside the gate any more.
    ~First_Look_Gate()
    {
        open();
        ESL_Thread::set_first_look_hook(nullptr);
    }
    First_Look_Gate(const First_Look_Gate&) = delete;
    First_Look_Gate& operator=(const First_Look_Gate&) = delete;

    // Whether count threads came to the gate within a bound generous for a
    // loaded machine. When they did not, the gate opens, so that the test
    // fails instead of hanging on a thread it holds.
    [[nodiscard]] bool wait_until_held(int count)
    {
        {
            std::unique_lock<std::mutex> lock(mutex_);
            if (changed_.wait_for(lock, std::chrono::seconds(30), [&] { return held_ >= count; }))
                return true;
        }
        open();
        return false;
    }
    void open()
    {
        std::lock_guard<std::mutex> guard(mutex_);
        open_ = true;
        changed_.notify_all();
    }

private:
    const std::string name_;
    std::mutex mutex_;
    std::condition_variable changed_;
    int held_ = 0;
    bool open_ = false;
};
