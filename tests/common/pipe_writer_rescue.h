// For tests of code that must never wait on a named pipe: the code runs on a
// thread of its own, and when it has not ended after a generous bound (it waits
// in the open or a read of one of the pipes), each pipe gets a writer that
// leaves at once, until the code ends. The test then fails instead of hanging.
#pragma once

#include <chrono>
#include <fcntl.h>
#include <functional>
#include <future>
#include <string>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

// True when work ended without a writer's help. What work throws is thrown here.
inline bool ends_without_a_pipe_writer(const std::vector<std::string>& pipes, std::function<void()> work)
{
    std::packaged_task<void()> task(std::move(work));
    std::future<void> ended = task.get_future();
    std::thread worker(std::move(task));
    const bool by_itself = ended.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
    while (ended.wait_for(std::chrono::milliseconds(10)) != std::future_status::ready)
    {
        for (const std::string& pipe : pipes)
        {
            // Succeeds only while a reader waits in its open, which it then ends.
            const int fd = ::open(pipe.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd >= 0)
                ::close(fd);
        }
    }
    worker.join();
    ended.get();
    return by_itself;
}
