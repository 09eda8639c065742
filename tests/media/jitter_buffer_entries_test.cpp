/*
 * Checks that a fixed pool of packet entries stays linked in play order while packets arrive late,
 * twice or in excess. Packets are inserted one at a time, and a helper walks the links from the
 * oldest entry so that a whole order can be compared at once. The tests cover filing by timestamp
 * and then sequence number, both counters wrapping, and entries going back to the pool after a
 * removal, a drop or a clear.
 */
#include "media/jitter_buffer_entries.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace {

using Insertion = JitterBufferEntries::Insertion;

JitterBufferEntry Packet(uint32_t timestamp, uint16_t sequence)
{
    JitterBufferEntry entry;
    entry.handle = static_cast<int32_t>(timestamp);
    entry.timestamp = timestamp;
    entry.sequence = sequence;
    return entry;
}

std::vector<std::pair<uint32_t, uint16_t>> OldestToNewest(const JitterBufferEntries& entries)
{
    std::vector<std::pair<uint32_t, uint16_t>> order;
    // Follows the newer links, so an entry that was stored but not linked is absent from the
    // result, and a link that loops back makes this run on instead of failing.
    for (int at = entries.oldest(); at != JitterBufferEntries::kNone; at = entries[at].newer)
    {
        order.emplace_back(entries[at].timestamp, entries[at].sequence);
    }
    return order;
}

TEST(JitterBufferEntriesTest, KeepsPacketsSortedByTimestampThenSequence)
{
    struct Arrival
    {
        uint32_t timestamp;
        uint16_t sequence;
        Insertion expected;
    };
    const Arrival arrivals[] = {
        {100, 1, Insertion::kInOrder},
        {300, 3, Insertion::kInOrder},
        {200, 2, Insertion::kOutOfOrder},
        {300, 3, Insertion::kDuplicate},
        {50, 0, Insertion::kOutOfOrder},
        {300, 2, Insertion::kOutOfOrder},
        // Later in time but earlier in sequence: still filed by time, flagged out of order.
        {400, 1, Insertion::kOutOfOrder},
    };
    JitterBufferEntries entries(10);
    for (const Arrival& arrival : arrivals)
    {
        int index = JitterBufferEntries::kNone;
        EXPECT_EQ(entries.Insert(Packet(arrival.timestamp, arrival.sequence), index), arrival.expected)
            << arrival.timestamp << "/" << arrival.sequence;
    }
    // Seven arrivals give six entries, since the second 300/3 is not stored. 300/2 came after
    // 300/3 but stands before it, because equal timestamps fall back to the sequence number.
    const std::vector<std::pair<uint32_t, uint16_t>> expected = {{50, 0},  {100, 1}, {200, 2},
                                                                 {300, 2}, {300, 3}, {400, 1}};
    EXPECT_EQ(OldestToNewest(entries), expected);
}

TEST(JitterBufferEntriesTest, TimestampsAndSequenceNumbersWrap)
{
    JitterBufferEntries entries(4);
    int index = JitterBufferEntries::kNone;
    // Order goes by wrapped difference: 0x60 - 0xFFFFFF00 is 0x160, so the second packet is 352
    // later, not earlier. The third lies 160 after the first and 192 before the second.
    EXPECT_EQ(entries.Insert(Packet(0xFFFFFF00u, 0xFFFF), index), Insertion::kInOrder);
    EXPECT_EQ(entries.Insert(Packet(0x00000060u, 0x0000), index), Insertion::kInOrder);
    EXPECT_EQ(entries.Insert(Packet(0xFFFFFFA0u, 0xFFFF), index), Insertion::kOutOfOrder);
    EXPECT_EQ(entries[entries.newest()].timestamp, 0x00000060u);
    EXPECT_EQ(entries[entries.oldest()].timestamp, 0xFFFFFF00u);
}

TEST(JitterBufferEntriesTest, RecyclesEntriesOfAFixedPool)
{
    JitterBufferEntries entries(3);
    int first = JitterBufferEntries::kNone;
    int second = JitterBufferEntries::kNone;
    int third = JitterBufferEntries::kNone;
    int index = JitterBufferEntries::kNone;
    ASSERT_EQ(entries.Insert(Packet(100, 1), first), Insertion::kInOrder);
    ASSERT_EQ(entries.Insert(Packet(200, 2), second), Insertion::kInOrder);
    ASSERT_EQ(entries.Insert(Packet(300, 3), third), Insertion::kInOrder);
    EXPECT_EQ(entries.Insert(Packet(400, 4), index), Insertion::kFull);

    // A duplicate found in a pool with room gives its entry back.
    entries.Remove(second);
    EXPECT_EQ(entries.Insert(Packet(300, 3), index), Insertion::kDuplicate);
    // One entry is free here, so this succeeds only if the duplicate just refused did not keep it.
    EXPECT_EQ(entries.Insert(Packet(400, 4), index), Insertion::kInOrder);

    // The 400 entry named by index stays. Dropping 100 and 300 frees two of the three entries, so
    // two more packets fit and the next finds the pool full.
    entries.DropOlderThan(index);
    EXPECT_EQ(OldestToNewest(entries), (std::vector<std::pair<uint32_t, uint16_t>>{{400, 4}}));
    EXPECT_EQ(entries.Insert(Packet(500, 5), index), Insertion::kInOrder);
    EXPECT_EQ(entries.Insert(Packet(600, 6), index), Insertion::kInOrder);
    EXPECT_EQ(entries.Insert(Packet(700, 7), index), Insertion::kFull);

    entries.Clear();
    EXPECT_TRUE(entries.empty());
    EXPECT_EQ(entries.Insert(Packet(800, 8), index), Insertion::kInOrder);
}

} // namespace
