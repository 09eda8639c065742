// The decoder's store of RTP packets (each kept from its RTP header on),
// named by handles 1..2048 so that jitter buffers can hold them by number.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

// One stored RTP packet. A stored packet always holds its whole header.
struct RtpStoredPacket
{
    std::unique_ptr<uint8_t[]> bytes;
    int32_t length = 0;

    int headerBytes() const { return 12 + 4 * (bytes[0] & 0x0F); }
    int payloadType() const { return bytes[1] & 0x7F; }
    uint16_t sequence() const { return static_cast<uint16_t>(bytes[2] << 8 | bytes[3]); }
    const uint8_t* payload() const { return bytes.get() + headerBytes(); }
    int32_t payloadBytes() const { return length - headerBytes(); }
};

class RtpPacketTable
{
public:
    static constexpr int kSlotCount = 2048;

    RtpPacketTable() = default;
    RtpPacketTable(const RtpPacketTable&) = delete;
    RtpPacketTable& operator=(const RtpPacketTable&) = delete;

    // Copies the header, then the payload, into the first free slot after the
    // one allocated last; returns its handle, or 0 when the table is full.
    int32_t Store(const uint8_t* header, int32_t headerBytes, const uint8_t* payload, int32_t payloadBytes);
    // Handle 0 or a handle naming no packet: nothing happens.
    void Free(int32_t handle);
    // Null for handle 0 or a handle naming no packet.
    const RtpStoredPacket* Find(int32_t handle) const;
    int Count() const { return count_; }

    // Samples the packet plays (0 for a handle naming no packet).
    int32_t SamplesIn(int32_t handle) const;
    // Stores two new packets, each with the original's header: the first
    // `samples` samples and the rest. 1 on success; 0 (nothing stored) when
    // the packet cannot be cut there or the table has no room.
    int Split(int32_t handle, int32_t samples, int32_t& firstHandle, int32_t& firstBytes, int32_t& restHandle,
              int32_t& restBytes);

private:
    int FindFreeSlot() const;

    std::array<RtpStoredPacket, kSlotCount> slots_;
    int lastAllocated_ = 0;
    int count_ = 0;
};
