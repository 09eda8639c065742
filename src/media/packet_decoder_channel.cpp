/*
 * Decodes one stream's packets and answers its jitter buffer's callbacks from the packet table and
 * the capture clock. Each decoded payload leaves its type behind, and that type later picks how a
 * gap is filled. Good and missing G.711 audio must both pass through the concealer, whose history
 * depends on seeing them in order. Paired streams share one record, owned by the earlier stream
 * until Unpair gives the other a copy.
 */
#include "media/packet_decoder_channel.h"

#include <algorithm>

#include "esl/esl_debug_group.h"
#include "media/codec_bank.h"
#include "media/frame_clock.h"
#include "media/g711.h"
#include "media/rtp_packet_table.h"
#include "media/rtp_payload.h"

ESL_DEBUG_GROUP(rtpdec)

PacketDecoderChannel::PacketDecoderChannel(const RtpStreamKey& key, CodecBank& bank, RtpPacketTable& table,
                                           const FrameClock& clock)
    : key_(key), bank_(bank), table_(table), clock_(clock), decoderSlot_(bank.AllocDecoder()),
      ownPair_(std::make_unique<RtpStreamPair>()), pair_(ownPair_.get()),
      jitterBuffer_(cJB::Create(*this, kJitterBufferEntries))
{
    // Members are initialised in their declared order, so pair_ finds ownPair_ ready and the
    // jitter buffer comes last, after what its callbacks use.
    ESL_DEBUG_PRINT(4, "jitter buffer channel %d created\n", decoderSlot_);
}

PacketDecoderChannel::~PacketDecoderChannel()
{
    ESL_DEBUG_PRINT(4, "jitter buffer channel %d destroyed\n", decoderSlot_);
    // The buffer hands the packets it still holds back through FreePacket.
    jitterBuffer_.reset();
    bank_.FreeDecoder(decoderSlot_);
}

void PacketDecoderChannel::DecodePayload(uint8_t* payload, int32_t payloadBytes, int payloadType, int n)
{
    lastPayloadType_ = payloadType;
    if (RtpPayload::IsG711(payloadType))
    {
        DecodeG711(payload, payloadBytes, payloadType, n);
    }
    else if (payloadType == RtpPayload::kG729)
    {
        DecodeG729(payload, payloadBytes, n);
    }
}

// A packet the jitter buffer could not cut plays only its first n samples.
void PacketDecoderChannel::DecodeG711(uint8_t* payload, int32_t payloadBytes, int payloadType, int n)
{
    // G.711 has one byte per sample, so a 240-byte payload asked for 160 samples is cut to 160
    // bytes.
    const int count = std::min<int32_t>(payloadBytes, n);
    if (payloadType == RtpPayload::kALaw)
        alawToUlaw(payload, payload, count);
    // Zeroed so that a payload shorter than n ends in silence.
    std::array<int16_t, kFrameSamples> linear{};
    g711ToLinear(payload, linear.data(), count, G711Tables::kMuLaw);
    concealer_.process(linear.data(), decodeBuffer_.data(), n);
}

// For n = 160 the limit is 20 bytes: a 30-byte payload is cut to 20, while one of 12 passes whole.
void PacketDecoderChannel::DecodeG729(const uint8_t* payload, int32_t payloadBytes, int n)
{
    // Lengths are 10k or 10k + 2 bytes, so the cut is a length the bank takes.
    const int bytes = std::min<int32_t>(payloadBytes, RtpPayload::BytesFor(RtpPayload::kG729, n));
    if (bank_.DecodeG729Payload(payload, decodeBuffer_.data(), bytes, decoderSlot_) == 0)
        return;
    Silence(RtpPayload::SamplesIn(RtpPayload::kG729, bytes), n);
}

// G.711 streams are concealed from their history and G.729 streams by the
// decoder's own erasure handling, so a lost packet never repeats stale audio.
void PacketDecoderChannel::DecodeMissing(int n)
{
    if (RtpPayload::IsG711(lastPayloadType_))
    {
        // Null input marks the samples as lost.
        concealer_.process(nullptr, decodeBuffer_.data(), n);
    }
    else if (lastPayloadType_ == RtpPayload::kG729)
    {
        // The bank counts codec frames of 80 samples, so n = 160 asks for two.
        bank_.DecodeG729Erasure(decodeBuffer_.data(), n / kG729FrameSamples, decoderSlot_);
    }
    else if (lastPayloadType_ == kNoPayloadType)
    {
        Silence(0, n);
    }
}

// A start at or past n clears nothing; the test keeps std::fill from getting a reversed range.
void PacketDecoderChannel::Silence(int from, int n)
{
    if (from < n)
        std::fill(decodeBuffer_.begin() + from, decodeBuffer_.begin() + n, int16_t{0});
}

// The earlier stream must be unpaired, since it then owns the record that both will use.
void PacketDecoderChannel::PairWith(PacketDecoderChannel& earlier, uint32_t nowMs)
{
    earlier.paired_ = true;
    paired_ = true;
    *earlier.pair_ = {earlier.key_.ssrc, key_.ssrc, nowMs};
    ownPair_.reset();
    pair_ = earlier.pair_;
}

// Must run while the partner still exists, because the copy reads the partner's record. A stream
// that owns the record keeps it and only clears its flag.
void PacketDecoderChannel::Unpair()
{
    if (!ownPair_)
    {
        ownPair_ = std::make_unique<RtpStreamPair>(*pair_);
        pair_ = ownPair_.get();
    }
    paired_ = false;
}

uint32_t PacketDecoderChannel::GetTime()
{
    // Capture time, not the machine's clock, so the result does not depend on how fast records are
    // fed.
    return clock_.current();
}

void PacketDecoderChannel::FreePacket(int32_t handle, int32_t bytes)
{
    table_.Free(handle);
}

int32_t PacketDecoderChannel::GetSamplesNumber(int32_t handle, int32_t bytes)
{
    return table_.SamplesIn(handle);
}

int PacketDecoderChannel::ExtractPacket(int32_t handle, int32_t bytes, int32_t& firstHandle, int32_t& firstBytes,
                                        int32_t& restHandle, int32_t& restBytes, int32_t samples)
{
    // On 1 the jitter buffer takes both pieces and releases the original itself. Otherwise it
    // hands out the original whole, which is why the decoders limit a payload to n samples.
    return table_.Split(handle, samples, firstHandle, firstBytes, restHandle, restBytes);
}
