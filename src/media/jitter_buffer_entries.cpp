/*
 * Keeps a doubly linked list and a free list in one fixed vector, linking slots by index. An
 * insert takes a slot, then links it in or gives it back; removals thread slots onto the free list
 * through the same newer field.
 */
#include "media/jitter_buffer_entries.h"

JitterBufferEntries::JitterBufferEntries(int capacity) : pool_(capacity > 0 ? capacity : 0) {}

JitterBufferEntries::Insertion JitterBufferEntries::Insert(const JitterBufferEntry& packet, int& index)
{
    // The slot is taken before the duplicate check, so a full pool answers kFull even for a
    // duplicate.
    index = TakeFree();
    if (index == kNone)
        return Insertion::kFull;
    pool_[index] = packet;

    if (empty())
    {
        LinkAfter(index, kNone);
        return Insertion::kInOrder;
    }
    const JitterBufferEntry& newest = pool_[newest_];
    // A later timestamp with a lower sequence number fails this test: the packet still ends up
    // newest, but is reported as kOutOfOrder.
    if (TimestampDiff(packet.timestamp, newest.timestamp) > 0 && SequenceDiff(packet.sequence, newest.sequence) >= 0)
    {
        LinkAfter(index, newest_);
        return Insertion::kInOrder;
    }

    const int older = FindInsertionPoint(packet);
    if (older != kNone && pool_[older].timestamp == packet.timestamp && pool_[older].sequence == packet.sequence)
    {
        Recycle(index);
        index = kNone;
        return Insertion::kDuplicate;
    }
    LinkAfter(index, older);
    return Insertion::kOutOfOrder;
}

// The newest entry that is not later than the packet; among equal timestamps
// the sequence number decides.
int JitterBufferEntries::FindInsertionPoint(const JitterBufferEntry& packet) const
{
    for (int at = newest_; at != kNone; at = pool_[at].older)
    {
        // Holds across the wrap: 0xFFFFFFF0 against 0x10 gives -32, so the entry counts as
        // earlier.
        const int32_t byTime = TimestampDiff(pool_[at].timestamp, packet.timestamp);
        if (byTime < 0)
            return at;
        if (byTime == 0 && SequenceDiff(pool_[at].sequence, packet.sequence) <= 0)
            return at;
    }
    return kNone;
}

void JitterBufferEntries::Remove(int index)
{
    JitterBufferEntry& entry = pool_[index];
    if (entry.older != kNone)
    {
        pool_[entry.older].newer = entry.newer;
    }
    else
    {
        oldest_ = entry.newer;
    }
    if (entry.newer != kNone)
    {
        pool_[entry.newer].older = entry.older;
    }
    else
    {
        newest_ = entry.older;
    }
    // Must come last, since it overwrites the links read above.
    Recycle(index);
}

void JitterBufferEntries::DropOlderThan(int start)
{
    const int lastDropped = pool_[start].older;
    if (lastDropped == kNone)
        return;
    // The dropped run is already chained through newer, so only its tail needs joining: with 3, 7
    // dropped and 5 free, the free list becomes 3, 7, 5.
    pool_[lastDropped].newer = freeList_;
    freeList_ = oldest_;
    pool_[start].older = kNone;
    oldest_ = start;
}

void JitterBufferEntries::Clear()
{
    // Zeroing the counter makes each slot available again; a kept free list would then hand some
    // out twice.
    handedOut_ = 0;
    freeList_ = kNone;
    oldest_ = kNone;
    newest_ = kNone;
}

int JitterBufferEntries::TakeFree()
{
    if (freeList_ != kNone)
    {
        const int index = freeList_;
        freeList_ = pool_[index].newer;
        return index;
    }
    if (handedOut_ < static_cast<int>(pool_.size()))
        return handedOut_++;
    return kNone;
}

// Links an entry just after `older` (on its newer side), or as the oldest
// when `older` is kNone.
void JitterBufferEntries::LinkAfter(int index, int older)
{
    JitterBufferEntry& entry = pool_[index];
    entry.older = older;
    // Read before the older entry's link is overwritten below.
    entry.newer = older != kNone ? pool_[older].newer : oldest_;
    if (entry.newer != kNone)
    {
        pool_[entry.newer].older = index;
    }
    else
    {
        newest_ = index;
    }
    if (older != kNone)
    {
        pool_[older].newer = index;
    }
    else
    {
        oldest_ = index;
    }
}

// The free list is chained through the newer links.
void JitterBufferEntries::Recycle(int index)
{
    pool_[index].newer = freeList_;
    pool_[index].older = kNone;
    freeList_ = index;
}
