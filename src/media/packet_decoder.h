// Turns the records of a call's RTP capture, fed one by one with their
// capture times, into one mixed 8 kHz signal handed out as 20 ms frames of
// 160 mu-law bytes. One per recording; single-threaded, takes no locks.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "media/codec_bank.h"
#include "media/frame_clock.h"
#include "media/frame_mixer.h"
#include "media/packet_decoder_channel.h"
#include "media/rtp_packet_table.h"
#include "media/rtp_record_check.h"
#include "media/rtp_stream_key.h"

class PacketDecoder
{
public:
    static constexpr int kFrameBytes = 160;
    // Enough for every packet a jitter buffer can hold: 20 entries spread by
    // at most 3200 samples each, plus the start delay.
    static constexpr int kMaxDrainFrames = 500;

    PacketDecoder();
    virtual ~PacketDecoder();
    PacketDecoder(const PacketDecoder&) = delete;
    PacketDecoder& operator=(const PacketDecoder&) = delete;

    // Hand in each capture record once (its bytes from the IPv4 header on,
    // the captured and original lengths from its record header, its capture
    // time in ms), then call again with no record for as long as a frame comes
    // back. A frame stays valid until the next call. Bad records are logged and
    // skipped. With skipDecoding a due frame is counted but not built.
    const uint8_t* ProcessPacket(const uint8_t* record, uint32_t capturedLength, uint32_t originalLength,
                                 uint32_t timeMs, bool skipDecoding = false);

    // Once the capture has ended: the next frame of what the jitter buffers
    // still hold, or null when they are empty. Call until null.
    const uint8_t* Drain();

    // Takes a stream out and deletes it; its partner keeps its own copy of
    // the pair record and becomes unpaired.
    void RemoveChannel(const PacketDecoderChannel* stream);

    size_t StreamCount() const { return streams_.size(); }
    const PacketDecoderChannel& Stream(size_t index) const { return *streams_.at(index); }
    // Packets stored and not yet played or released.
    int StoredPackets() const { return table_.Count(); }

private:
    // The last accepted record, waiting until every frame due before it is
    // built; its RTP part is already in the packet table (handle 0: no room).
    struct PendingRecord
    {
        bool present = false;
        RtpStreamKey key;
        int32_t handle = 0;
        int32_t bytes = 0;
        uint16_t sequence = 0;
        uint32_t timestamp = 0;
        uint32_t timeMs = 0;
    };

    bool AcceptRecord(const uint8_t* record, uint32_t capturedLength, uint32_t originalLength, uint32_t timeMs);
    void PutPendingRecord();
    PacketDecoderChannel& FindOrCreateStream(const RtpStreamKey& key);
    void PairWithEarlierStream(PacketDecoderChannel& stream);
    PacketDecoderChannel* PartnerOf(const PacketDecoderChannel& stream);

    const uint8_t* ProcessPackets();
    void MixStream(PacketDecoderChannel& stream);
    void DecodePayload(PacketDecoderChannel& stream, int32_t handle, int32_t bytes, int position, int n);

    // Declared before the streams, whose jitter buffers release into it and
    // whose decoder slots return to the bank when they go.
    RtpPacketTable table_;
    CodecBank bank_;
    FrameClock clock_;
    FrameMixer mixer_;
    RtpRecordCheck check_;
    PendingRecord pending_;
    int drainedFrames_ = 0;
    std::array<uint8_t, kFrameBytes> output_;
    // The payload being decoded, copied since A-law is turned into mu-law in
    // place; it grows to the longest payload seen.
    std::vector<uint8_t> scratch_;
    std::vector<std::unique_ptr<PacketDecoderChannel>> streams_;
};
