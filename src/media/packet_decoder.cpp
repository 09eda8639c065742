/*
 * Turns capture records into mixed frames by keeping one record pending at a time. An accepted
 * record is stored in the packet table and waits while the frames due before its capture time are
 * handed out, one per call; it then enters the jitter buffer of the stream with its key. For a
 * frame, each stream gives up its next packets, which are decoded or concealed and added to the
 * mixer. A table handle passes from the pending record to the jitter buffer and back here when
 * handed out, and its current holder must free it.
 */
#include "media/packet_decoder.h"

#include <algorithm>

#include "esl/esl_debug_group.h"
#include "media/rtp_capture_record.h"

ESL_DEBUG_GROUP(rtpdec)

namespace {

// The mu-law code for linear zero; a byte of 0x00 would be a loud negative peak.
constexpr uint8_t kMuLawSilence = 0xFF;

} // namespace

PacketDecoder::PacketDecoder()
{
    // With skipDecoding this buffer can be returned before any frame was mixed, so it starts as
    // silence.
    output_.fill(kMuLawSilence);
}

PacketDecoder::~PacketDecoder()
{
    // Streams first: their jitter buffers release packets into the table.
    streams_.clear();
}

const uint8_t* PacketDecoder::ProcessPacket(const uint8_t* record, uint32_t capturedLength, uint32_t originalLength,
                                            uint32_t timeMs, bool skipDecoding)
{
    if (!clock_.started())
    {
        if (record == nullptr)
        {
            ESL_DEBUG_PRINT(0, "First call to ProcessPacket should point to data\n");
            return nullptr;
        }
        clock_.Start(timeMs);
    }
    // A caller that hands in a record before fetching every frame loses no
    // packet: the earlier one goes into its stream now.
    if (record != nullptr && pending_.present)
        PutPendingRecord();
    if (record != nullptr && !AcceptRecord(record, capturedLength, originalLength, timeMs))
        return nullptr;
    if (!pending_.present)
        return nullptr;

    // One frame leaves per call and the record stays pending, so the next call without a record
    // tests the same capture time against the advanced clock.
    if (clock_.IsFrameDue(pending_.timeMs))
    {
        clock_.TickFrame();
        // Skipping leaves the jitter buffers unasked and returns the bytes of the last frame
        // built.
        return skipDecoding ? output_.data() : ProcessPackets();
    }
    // The clock moves first: the jitter buffer reads it through GetTime and a new pair is stamped
    // with it, so both see this record's capture time.
    clock_.SetCurrent(pending_.timeMs);
    PutPendingRecord();
    return nullptr;
}

const uint8_t* PacketDecoder::Drain()
{
    if (!clock_.started())
        return nullptr;
    // With no record the other arguments go unread. Null here means that no record is pending any
    // more.
    if (const uint8_t* frame = ProcessPacket(nullptr, 0, 0, 0))
        return frame;
    // The count runs across Drain calls and is not reset, so draining ends after 500 frames, or 10
    // seconds, even if a packet stays in the table.
    if (table_.Count() == 0 || drainedFrames_ >= kMaxDrainFrames)
        return nullptr;
    ++drainedFrames_;
    clock_.TickFrame();
    return ProcessPackets();
}

bool PacketDecoder::AcceptRecord(const uint8_t* record, uint32_t capturedLength, uint32_t originalLength,
                                 uint32_t timeMs)
{
    const RtpRecordCheck::Result result = check_.Check(record, capturedLength, originalLength);
    if (result == RtpRecordCheck::kComfortNoise)
        return false;
    if (result == RtpRecordCheck::kRefused)
    {
        ESL_DEBUG_PRINT(1, "incorrect packet: %s\n", check_.text());
        return false;
    }
    // Both time checks come before Store, so a record they turn away takes no room in the table.
    if (clock_.IsTooFarAhead(timeMs))
    {
        ESL_DEBUG_PRINT(1, "incorrect packet: time %u ms ahead of %u\n", timeMs, clock_.current());
        return false;
    }
    if (clock_.IsTooFarBehind(timeMs))
    {
        ESL_DEBUG_PRINT(1, "incorrect packet: time %u ms behind %u\n", timeMs, clock_.next());
        return false;
    }
    const RtpCaptureRecord accepted(record, capturedLength);
    const int32_t rtpBytes = static_cast<int32_t>(accepted.rtpLength());
    const auto headerBytes = static_cast<int32_t>(rtpBytes - accepted.payloadLength());
    // The values follow the field order of PendingRecord, so a change there must be repeated here.
    pending_ = {true,
                accepted.key(),
                table_.Store(accepted.rtp(), headerBytes, accepted.rtp() + headerBytes, rtpBytes - headerBytes),
                rtpBytes,
                accepted.sequence(),
                accepted.timestamp(),
                timeMs};
    return true;
}

void PacketDecoder::PutPendingRecord()
{
    // Copied and cleared first, so that the early return below leaves nothing pending.
    const PendingRecord record = pending_;
    pending_ = {};
    PacketDecoderChannel& stream = FindOrCreateStream(record.key);
    if (record.handle == 0)
    {
        ESL_DEBUG_PRINT(0, "No room left in Index Allocation Table\n");
        return;
    }
    // A packet the buffer refuses stays ours.
    const int result = stream.jitterBuffer().PutPacket(record.handle, record.timestamp, record.sequence, -record.bytes);
    // The size went in negated, which marks it as bytes rather than samples. Once accepted, the
    // handle belongs to the jitter buffer until it is handed out or released.
    if (result != JB_OK)
        table_.Free(record.handle);
}

// Streams are held by pointer, so the returned reference survives growth of the vector, though not
// removal of the stream.
PacketDecoderChannel& PacketDecoder::FindOrCreateStream(const RtpStreamKey& key)
{
    for (const auto& stream : streams_)
    {
        if (stream->key() == key)
            return *stream;
    }
    ESL_DEBUG_PRINT(2, "detected new stream %d (ssrc %08X): %pa:%d %pa:%d\n", static_cast<int>(streams_.size()),
                    key.ssrc, key.sourceAddress, key.sourcePort, key.destinationAddress, key.destinationPort);
    streams_.push_back(std::make_unique<PacketDecoderChannel>(key, bank_, table_, clock_));
    PacketDecoderChannel& stream = *streams_.back();
    PairWithEarlierStream(stream);
    return stream;
}

void PacketDecoder::PairWithEarlierStream(PacketDecoderChannel& stream)
{
    // The new stream is the last one, and stopping one short keeps it from being compared with
    // itself: with three streams, positions 0 and 1 are tried. The first unpaired mirror wins.
    for (size_t position = 0; position + 1 < streams_.size(); ++position)
    {
        PacketDecoderChannel& earlier = *streams_[position];
        if (earlier.paired() || !earlier.key().Mirrors(stream.key()))
            continue;
        ESL_DEBUG_PRINT(2, "found paired stream %d\n", static_cast<int>(position));
        stream.PairWith(earlier, clock_.current());
        return;
    }
}

void PacketDecoder::RemoveChannel(const PacketDecoderChannel* stream)
{
    const auto found = std::find_if(streams_.begin(), streams_.end(),
                                    [stream](const auto& candidate) { return candidate.get() == stream; });
    if (found == streams_.end())
        return;
    // The partner may be using a pair record owned by this stream, so it must take its copy before
    // the erase below.
    if (stream->paired())
    {
        if (PacketDecoderChannel* partner = PartnerOf(*stream))
            partner->Unpair();
    }
    streams_.erase(found);
}

// The partner is the stream sharing the pair record: several streams may
// mirror the same addresses, but only one shares the record.
PacketDecoderChannel* PacketDecoder::PartnerOf(const PacketDecoderChannel& stream)
{
    for (const auto& candidate : streams_)
    {
        if (candidate.get() != &stream && candidate->paired() && candidate->pair() == stream.pair())
            return candidate.get();
    }
    return nullptr;
}

const uint8_t* PacketDecoder::ProcessPackets()
{
    ESL_DEBUG_PRINT(6, "processing packets\n");
    mixer_.Clear();
    for (const auto& stream : streams_)
        MixStream(*stream);
    mixer_.ToMuLaw(output_.data());
    return output_.data();
}

// Every handle the jitter buffer hands out is ours to free, whatever the
// result.
void PacketDecoder::MixStream(PacketDecoderChannel& stream)
{
    int32_t first = 0;
    int32_t second = 0;
    int32_t firstBytes = 0;
    int32_t secondBytes = 0;
    const int result = stream.jitterBuffer().GetFrame(first, second, firstBytes, secondBytes);
    // A negative result adds nothing to the mix. The first handle can still be set if only the
    // second half failed, which is why the frees stand outside this branch.
    if (result >= 0)
    {
        constexpr int kHalf = FrameMixer::kSamples / 2;
        // Equal handles mean that one packet covers the frame, or that both are 0 and all of it is
        // missing. Two 80-sample packets have different handles and fill samples 0..79 and
        // 80..159.
        if (first == second)
        {
            DecodePayload(stream, first, firstBytes, 0, FrameMixer::kSamples);
        }
        else
        {
            DecodePayload(stream, first, firstBytes, 0, kHalf);
            DecodePayload(stream, second, secondBytes, kHalf, kHalf);
        }
    }
    table_.Free(first);
    if (second != first)
        table_.Free(second);
}

void PacketDecoder::DecodePayload(PacketDecoderChannel& stream, int32_t handle, int32_t bytes, int position, int n)
{
    // A gap arrives as handle 0 and is concealed below; the byte count serves only the log.
    const RtpStoredPacket* packet = table_.Find(handle);
    if (packet != nullptr)
    {
        const int32_t payloadBytes = packet->payloadBytes();
        scratch_.assign(packet->payload(), packet->payload() + payloadBytes);
        ESL_DEBUG_PRINT(5, "payload %d, seq %d, length: %d\n", packet->payloadType(), packet->sequence(), payloadBytes);
        stream.DecodePayload(scratch_.data(), payloadBytes, packet->payloadType(), n);
    }
    else
    {
        ESL_DEBUG_PRINT(5, "No payload, decoder %d, length: %d\n", stream.lastPayloadType(), bytes);
        stream.DecodeMissing(n);
    }
    mixer_.Add(position, stream.decodeBuffer(), n);
}
