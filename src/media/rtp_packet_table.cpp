/*
 * Keeps private copies of packets in a fixed array searched as a ring, and names each by slot
 * index plus one, which leaves 0 free to mean failure. A slot counts as taken exactly while its
 * bytes pointer is set; storing, finding and freeing all rest on that. Split builds its two
 * packets through Store and leaves the original in place, so the caller still has to free that
 * one.
 */
#include "media/rtp_packet_table.h"

#include <cstring>

#include "media/rtp_payload.h"

int32_t RtpPacketTable::Store(const uint8_t* header, int32_t headerBytes, const uint8_t* payload, int32_t payloadBytes)
{
    const int slot = FindFreeSlot();
    if (slot < 0)
        return 0;
    RtpStoredPacket& packet = slots_[slot];
    packet.length = headerBytes + payloadBytes;
    packet.bytes = std::make_unique<uint8_t[]>(static_cast<size_t>(packet.length));
    std::memcpy(packet.bytes.get(), header, static_cast<size_t>(headerBytes));
    std::memcpy(packet.bytes.get() + headerBytes, payload, static_cast<size_t>(payloadBytes));
    lastAllocated_ = slot;
    ++count_;
    return slot + 1;
}

// The search stops when it comes back round to the slot allocated last.
int RtpPacketTable::FindFreeSlot() const
{
    // Starting behind the last allocation keeps a just freed handle from being given out again at
    // once. In a new table the first packet goes to slot 1, handle 2.
    for (int slot = (lastAllocated_ + 1) % kSlotCount; slot != lastAllocated_; slot = (slot + 1) % kSlotCount)
    {
        if (!slots_[slot].bytes)
            return slot;
    }
    return -1;
}

void RtpPacketTable::Free(int32_t handle)
{
    // A second Free of the same handle ends here, so count_ drops only once per packet.
    if (Find(handle) == nullptr)
        return;
    RtpStoredPacket& packet = slots_[handle - 1];
    packet.bytes.reset();
    packet.length = 0;
    --count_;
}

const RtpStoredPacket* RtpPacketTable::Find(int32_t handle) const
{
    if (handle < 1 || handle > kSlotCount || !slots_[handle - 1].bytes)
        return nullptr;
    return &slots_[handle - 1];
}

int32_t RtpPacketTable::SamplesIn(int32_t handle) const
{
    const RtpStoredPacket* packet = Find(handle);
    if (packet == nullptr)
        return 0;
    return RtpPayload::SamplesIn(packet->payloadType(), packet->payloadBytes());
}

int RtpPacketTable::Split(int32_t handle, int32_t samples, int32_t& firstHandle, int32_t& firstBytes,
                          int32_t& restHandle, int32_t& restBytes)
{
    const RtpStoredPacket* packet = Find(handle);
    if (packet == nullptr)
        return 0;
    const int32_t cut = RtpPayload::BytesFor(packet->payloadType(), samples);
    const int32_t payloadBytes = packet->payloadBytes();
    if (cut <= 0 || cut >= payloadBytes)
        return 0;

    const int32_t headerBytes = packet->headerBytes();
    const uint8_t* header = packet->bytes.get();
    // The original still occupies its slot and the array never moves, so packet and header stay
    // valid across both Store calls.
    const int32_t first = Store(header, headerBytes, packet->payload(), cut);
    if (first == 0)
        return 0;
    const int32_t rest = Store(header, headerBytes, packet->payload() + cut, payloadBytes - cut);
    if (rest == 0)
    {
        Free(first);
        return 0;
    }
    // The outputs are written only once both halves exist.
    firstHandle = first;
    firstBytes = headerBytes + cut;
    restHandle = rest;
    restBytes = headerBytes + payloadBytes - cut;
    return 1;
}
