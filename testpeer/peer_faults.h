// Faults the control commands switch on so tests can watch the viewer cope:
// replies held back, the next file open refused, the next block read empty,
// a reader's tunnel dropped after some more block reads, the next block sent
// refused, every client version refused.
// Safe from any thread.
#pragma once

#include <atomic>

class Peer_Faults
{
public:
    // Every served call waits this long before it answers; 0 ends it (and
    // lets calls that are waiting go on).
    void set_stall_ms(int ms) { stall_ms_ = ms > 0 ? ms : 0; }
    void refuse_next_open() { refuse_open_ = true; }
    void empty_next_block() { empty_block_ = true; }
    // The tunnel of the channel that reads a block after count more reads
    // is dropped instead of answered.
    void drop_after_blocks(int count) { drop_after_blocks_ = count; }
    void refuse_next_send() { refuse_send_ = true; }
    // The version check answers not compatible until clear().
    void refuse_versions() { incompatible_ = true; }
    void clear();

    // Called first by every served call.
    void stall() const;
    // Each is true once after it was asked for.
    bool take_refuse_open() { return refuse_open_.exchange(false); }
    bool take_empty_block() { return empty_block_.exchange(false); }
    bool take_refuse_send() { return refuse_send_.exchange(false); }
    // Counts one block read; true (once) when its tunnel is to be dropped.
    bool take_drop_at_block();
    bool versions_refused() const { return incompatible_; }

private:
    std::atomic<int> stall_ms_{0};
    std::atomic<bool> refuse_open_{false};
    std::atomic<bool> empty_block_{false};
    // Negative: no drop asked for.
    std::atomic<int> drop_after_blocks_{-1};
    std::atomic<bool> refuse_send_{false};
    std::atomic<bool> incompatible_{false};
};
