#include "peer_faults.h"

#include <chrono>
#include <thread>

void Peer_Faults::clear()
{
    stall_ms_ = 0;
    refuse_open_ = false;
    empty_block_ = false;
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
