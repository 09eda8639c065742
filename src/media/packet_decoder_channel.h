// One RTP stream of a recording: its jitter buffer (whose owner it is), its
// G.711 loss concealer and G.729 decoder slot, and the buffer it decodes into.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "media/jitter_buffer.h"
#include "media/packet_loss_concealer.h"
#include "media/rtp_stream_key.h"
#include "media/rtp_stream_pair.h"

class CodecBank;
class FrameClock;
class RtpPacketTable;

class PacketDecoderChannel : public cJB_CallBack
{
public:
    static constexpr int kJitterBufferEntries = 20;
    static constexpr int kFrameSamples = 160;
    static constexpr int kNoPayloadType = -1;

    // Takes a G.729 decoder slot from the bank (none when all 16 are taken).
    PacketDecoderChannel(const RtpStreamKey& key, CodecBank& bank, RtpPacketTable& table, const FrameClock& clock);
    ~PacketDecoderChannel() override;
    PacketDecoderChannel(const PacketDecoderChannel&) = delete;
    PacketDecoderChannel& operator=(const PacketDecoderChannel&) = delete;

    const RtpStreamKey& key() const { return key_; }
    int decoderSlot() const { return decoderSlot_; }
    int lastPayloadType() const { return lastPayloadType_; }
    cJB& jitterBuffer() { return *jitterBuffer_; }
    const int16_t* decodeBuffer() const { return decodeBuffer_.data(); }

    // Decodes n (80 or 160) samples of a payload of that type into the decode
    // buffer; G.711 bytes are converted in place, so the payload is scratch.
    void DecodePayload(uint8_t* payload, int32_t payloadBytes, int payloadType, int n);
    // Fills n samples where the stream had no packet, by its last payload type.
    void DecodeMissing(int n);

    bool paired() const { return paired_; }
    bool ownsPair() const { return ownPair_ != nullptr; }
    const RtpStreamPair* pair() const { return pair_; }
    // Pairs this (newer) stream with an earlier one, sharing the earlier's record.
    void PairWith(PacketDecoderChannel& earlier, uint32_t nowMs);
    // The partner is going away: keep a copy of the shared record, unpaired.
    void Unpair();

    // The jitter buffer's questions about the packets it holds.
    uint32_t GetTime() override;
    void FreePacket(int32_t handle, int32_t bytes) override;
    int32_t GetSamplesNumber(int32_t handle, int32_t bytes) override;
    int ExtractPacket(int32_t handle, int32_t bytes, int32_t& firstHandle, int32_t& firstBytes, int32_t& restHandle,
                      int32_t& restBytes, int32_t samples) override;

private:
    void DecodeG711(uint8_t* payload, int32_t payloadBytes, int payloadType, int n);
    void DecodeG729(const uint8_t* payload, int32_t payloadBytes, int n);
    void Silence(int from, int n);

    RtpStreamKey key_;
    CodecBank& bank_;
    RtpPacketTable& table_;
    const FrameClock& clock_;
    PacketLossConcealer concealer_;
    int lastPayloadType_ = kNoPayloadType;
    int decoderSlot_ = 0;
    std::array<int16_t, kFrameSamples> decodeBuffer_{};
    bool paired_ = false;
    // The record this stream owns, if any; pair_ points at it or at the
    // partner's.
    std::unique_ptr<RtpStreamPair> ownPair_;
    RtpStreamPair* pair_ = nullptr;
    // Last member: destroyed first, while the table it releases into exists.
    std::unique_ptr<cJB> jitterBuffer_;
};
