/*
 * Checks how a table of RTP packets hands out handles, reuses freed slots, counts audio samples
 * and cuts a packet in two. Packets enter through Store, which takes header and payload separately
 * and returns 0 once the table is full. Each test has its own table, so handle values and counts
 * start from a known state.
 */
#include "media/rtp_packet_table.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

const std::vector<uint8_t> kMuLawHeader = {0x80, 0x00, 0x12, 0x34, 0, 0, 0, 0, 0, 0, 0, 1};

int32_t StoreMuLaw(RtpPacketTable& table, int payloadBytes)
{
    const std::vector<uint8_t> payload(payloadBytes, 0x55);
    return table.Store(kMuLawHeader.data(), 12, payload.data(), payloadBytes);
}

TEST(RtpPacketTable, HandlesSlotsUntilFullAndReusesFreedOnes)
{
    RtpPacketTable table;
    std::vector<int32_t> handles;
    for (int32_t handle = StoreMuLaw(table, 80); handle != 0; handle = StoreMuLaw(table, 80))
        handles.push_back(handle);
    // The search starts after the slot allocated last, so slot 0 comes last.
    EXPECT_EQ(handles.size(), size_t{RtpPacketTable::kSlotCount});
    // A handle is the slot number plus one, so 0 can mean failure: slot 1 gives 2, slot 0 gives 1.
    EXPECT_EQ(handles.front(), 2);
    EXPECT_EQ(handles.back(), 1);
    EXPECT_EQ(table.Count(), RtpPacketTable::kSlotCount);

    // This becomes the single free slot, so the next Store must return its handle. The two calls
    // after it pass handles just outside the valid range.
    table.Free(handles[10]);
    table.Free(0);
    table.Free(RtpPacketTable::kSlotCount + 1);
    EXPECT_EQ(table.Find(handles[10]), nullptr);
    EXPECT_EQ(StoreMuLaw(table, 80), handles[10]);
}

TEST(RtpPacketTable, SplitsAPacketAtASampleCount)
{
    RtpPacketTable table;
    const int32_t whole = StoreMuLaw(table, 240);
    EXPECT_EQ(table.SamplesIn(whole), 240);
    int32_t first = 0, firstBytes = 0, rest = 0, restBytes = 0;
    ASSERT_EQ(table.Split(whole, 160, first, firstBytes, rest, restBytes), 1);
    EXPECT_EQ(firstBytes, 12 + 160);
    EXPECT_EQ(restBytes, 12 + 80);
    EXPECT_EQ(table.Find(rest)->sequence(), 0x1234);
    EXPECT_EQ(table.Count(), 3) << "the original stays the caller's";
    // Nothing would remain, or nothing would be cut.
    EXPECT_EQ(table.Split(rest, 80, first, firstBytes, rest, restBytes), 0);
    EXPECT_EQ(table.Split(whole, 0, first, firstBytes, rest, restBytes), 0);
}

TEST(RtpPacketTable, CountsG729SamplesPerStartedFrame)
{
    RtpPacketTable table;
    std::vector<uint8_t> header = kMuLawHeader;
    header[1] = 18;
    // Two 10-byte frames and a 2-byte SID, each counting 80 samples: 3 x 80 = 240. A cut at 160
    // leaves the SID alone in the rest.
    const std::vector<uint8_t> payload(22, 0);
    const int32_t handle = table.Store(header.data(), 12, payload.data(), 22);
    EXPECT_EQ(table.SamplesIn(handle), 240);
    int32_t first = 0, firstBytes = 0, rest = 0, restBytes = 0;
    ASSERT_EQ(table.Split(handle, 160, first, firstBytes, rest, restBytes), 1);
    EXPECT_EQ(table.SamplesIn(first), 160);
    EXPECT_EQ(table.SamplesIn(rest), 80);
}

} // namespace
