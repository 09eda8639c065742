/*
 * Replaces a tunnel's sending side with a recorder, so a test sees which bytes, window adjustments
 * and unlinks a channel end produced. A test shapes the next deliver through set_window, fail_with
 * and after_next_deliver, and the mutex guards all of this state.
 */
#include "fakes/fake_tunnel.h"

#include <algorithm>

Fake_Tunnel::Fake_Tunnel(int descriptor) : QJN_tunnel(descriptor, "fake", -1, QJN_disconnect_callback()) {}

int Fake_Tunnel::deliver(int, const void* data, size_t length)
{
    std::function<void()> after;
    size_t taken = 0;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (error_)
            return error_;
        // Takes what fits: with a window of 3 and 5 bytes offered, 3 are recorded and later calls
        // return 0 until set_window is called.
        taken = std::min<size_t>(length, size_t(window_));
        sent_.append(static_cast<const char*>(data), taken);
        window_ -= long(taken);
        // Swapping with an empty function clears the stored action, so it runs once. An error
        // return above leaves it in place.
        after.swap(after_deliver_);
    }
    // Runs without the mutex, because the action may call unlink or another method that locks it.
    if (after)
        after();
    return int(taken);
}

void Fake_Tunnel::after_next_deliver(std::function<void()> action)
{
    std::lock_guard<std::mutex> lock(mutex_);
    after_deliver_ = std::move(action);
}

void Fake_Tunnel::window_adjust(int, ESL_UINT32 bytes_consumed)
{
    std::lock_guard<std::mutex> lock(mutex_);
    adjustments_.push_back(bytes_consumed);
}

void Fake_Tunnel::unlink(int channel_id)
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        unlinked_.push_back(channel_id);
    }
    // Channels opened through the real new_channel must forget their end.
    QJN_tunnel::unlink(channel_id);
}

std::string Fake_Tunnel::sent()
{
    std::lock_guard<std::mutex> lock(mutex_);
    return sent_;
}

std::vector<ESL_UINT32> Fake_Tunnel::adjustments()
{
    std::lock_guard<std::mutex> lock(mutex_);
    return adjustments_;
}

std::vector<int> Fake_Tunnel::unlinked()
{
    std::lock_guard<std::mutex> lock(mutex_);
    return unlinked_;
}

void Fake_Tunnel::set_window(long window)
{
    std::lock_guard<std::mutex> lock(mutex_);
    window_ = window;
}

void Fake_Tunnel::fail_with(int error)
{
    std::lock_guard<std::mutex> lock(mutex_);
    error_ = error;
}
