/*
 * Resets the faults, holds calls back and counts block reads down to a dropped tunnel, all on
 * atomics without a lock.
 */
#include "peer_faults.h"

#include <chrono>
#include <thread>

void Peer_Faults::clear()
{
    stall_ms_ = 0;
    refuse_open_ = false;
    empty_block_ = false;
    drop_after_blocks_ = -1;
    refuse_send_ = false;
    incompatible_ = false;
}

void Peer_Faults::stall() const
{
    // Short naps, so ending the stall releases waiting calls at once.
    constexpr int nap_ms = 20;
    const auto start = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() - start < std::chrono::milliseconds(stall_ms_.load()))
        std::this_thread::sleep_for(std::chrono::milliseconds(nap_ms));
}

bool Peer_Faults::take_drop_at_block()
{
    int left = drop_after_blocks_.load();
    // With a count of 2, two reads take it to 1 and 0 and get false, and the third takes it to -1
    // and gets true. A failed exchange reloads left, so concurrent reads each count once.
    while (left >= 0)
    {
        if (drop_after_blocks_.compare_exchange_weak(left, left - 1))
            return left == 0;
    }
    return false;
}
