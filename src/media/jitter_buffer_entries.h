// The packets a jitter buffer holds: a fixed pool of entries, kept as a list
// sorted from the oldest (due first) to the newest, recycled through a free
// list so that nothing is allocated after creation.
#pragma once

#include <cstdint>
#include <vector>

// Timestamps (32 bits) and sequence numbers (16 bits) wrap, so they are
// compared through their signed difference: a positive result means a is later.
inline int32_t TimestampDiff(uint32_t a, uint32_t b)
{
    return static_cast<int32_t>(a - b);
}
inline int16_t SequenceDiff(uint16_t a, uint16_t b)
{
    return static_cast<int16_t>(static_cast<uint16_t>(a - b));
}

struct JitterBufferEntry
{
    int newer = -1;
    int older = -1;
    int32_t handle = 0;
    // Positive: samples; negative: minus a byte count; 0: empty.
    int32_t size = 0;
    uint16_t sequence = 0;
    uint32_t timestamp = 0;
    uint32_t arrival = 0;
};

class JitterBufferEntries
{
public:
    static constexpr int kNone = -1;

    enum class Insertion
    {
        kInOrder,
        kOutOfOrder,
        kDuplicate,
        kFull
    };

    explicit JitterBufferEntries(int capacity);

    // Files a packet in timestamp order. On kInOrder and kOutOfOrder `index`
    // names its entry; a duplicate takes no entry (the packet is still the
    // caller's to release).
    Insertion Insert(const JitterBufferEntry& packet, int& index);

    // Unlinks an entry and returns it to the free list.
    void Remove(int index);
    // Returns the run of entries older than `start` to the free list in one
    // splice; `start` becomes the oldest.
    void DropOlderThan(int start);
    // Forgets every entry without looking at them.
    void Clear();

    bool empty() const { return oldest_ == kNone; }
    int oldest() const { return oldest_; }
    int newest() const { return newest_; }
    JitterBufferEntry& operator[](int index) { return pool_[index]; }
    const JitterBufferEntry& operator[](int index) const { return pool_[index]; }

private:
    int TakeFree();
    int FindInsertionPoint(const JitterBufferEntry& packet) const;
    void LinkAfter(int index, int older);
    void Recycle(int index);

    std::vector<JitterBufferEntry> pool_;
    int handedOut_ = 0;
    int freeList_ = kNone;
    int oldest_ = kNone;
    int newest_ = kNone;
};
