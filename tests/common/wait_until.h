// Waiting for a condition that nothing signals: another thread's or
// process's state, looked at again and again.
#pragma once

#include <chrono>
#include <functional>
#include <thread>

// Far beyond what any awaited condition takes, even on a loaded machine: a
// bound only against a hang.
inline constexpr std::chrono::seconds kHangBound{30};
// The same for the waits counted in milliseconds.
inline constexpr int kHangBoundMs = static_cast<int>(std::chrono::milliseconds(kHangBound).count());

// Whether the condition holds within the limit, looked at every interval.
inline bool waitUntil(const std::function<bool()>& condition, std::chrono::steady_clock::duration limit = kHangBound,
                      std::chrono::steady_clock::duration interval = std::chrono::milliseconds(1))
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition())
    {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(interval);
    }
    return true;
}
