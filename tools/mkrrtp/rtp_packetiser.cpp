/*
 * Pads the audio to whole packets, encodes it frame by frame and gathers the encoded frames into
 * packets. A frame that yields nothing closes the pending packet and opens a gap. Sequence numbers
 * count packets while times and timestamps count frames, so a gap shows only in the latter two.
 */
#include "mkrrtp/rtp_packetiser.h"

#include <stdexcept>

#include "mkrrtp/voice_encoder.h"

namespace {

constexpr int64_t kNsPerFrame = 10'000'000;

} // namespace

RtpPacket RtpPacketiser::startPacket(size_t firstFrame, size_t packetIndex, bool marker) const
{
    RtpPacket packet;
    packet.flow = _config.flow;
    packet.timeNs = _config.startNs + static_cast<int64_t>(firstFrame) * kNsPerFrame;
    packet.payloadType = codecPayloadType(_config.codec);
    packet.marker = marker;
    // The cast wraps the number, so 65535 is followed by 0.
    packet.sequence = static_cast<uint16_t>(_config.firstSequence + packetIndex);
    packet.timestamp = static_cast<uint32_t>(_config.firstTimestamp + firstFrame * VoiceEncoder::kFrameSamples);
    packet.ssrc = _config.ssrc;
    return packet;
}

std::vector<RtpPacket> RtpPacketiser::packetise(const std::vector<int16_t>& samples) const
{
    const int perPacket = framesPerPacket();
    // The remainder test catches times that the division hides: 25 ms gives 2 frames but leaves 5.
    if (perPacket < 1 || perPacket > 3 || _config.ptimeMs % kFrameMs != 0)
    {
        throw std::invalid_argument("packet time must be 10, 20 or 30 ms");
    }
    const size_t packetSamples = static_cast<size_t>(perPacket) * VoiceEncoder::kFrameSamples;
    std::vector<int16_t> padded = samples;
    // Rounds up to a multiple of the packet size: at 20 ms, 161 samples become 320, and none stay
    // none.
    padded.resize((samples.size() + packetSamples - 1) / packetSamples * packetSamples);

    VoiceEncoder encoder(_config.codec);
    std::vector<RtpPacket> packets;
    RtpPacket pending;
    int pendingFrames = 0;
    bool afterGap = true; // the first packet of a talk spurt carries the marker
    auto flush = [&] {
        if (pendingFrames == 0)
            return;
        packets.push_back(std::move(pending));
        pendingFrames = 0;
    };
    const size_t frames = padded.size() / VoiceEncoder::kFrameSamples;
    for (size_t frame = 0; frame < frames; ++frame)
    {
        const EncodedFrame encoded = encoder.encode(padded.data() + frame * VoiceEncoder::kFrameSamples);
        if (encoded.kind == EncodedFrame::Kind::kNone)
        {
            // Frames in one packet must be consecutive, because only the first one's timestamp is
            // sent.
            flush();
            afterGap = true;
            continue;
        }
        if (pendingFrames == 0)
        {
            // Nothing is pending here, so packets.size() is this packet's index.
            pending = startPacket(frame, packets.size(), afterGap);
            afterGap = false;
        }
        pending.payload.insert(pending.payload.end(), encoded.bytes.begin(), encoded.bytes.end());
        ++pendingFrames;
        // A silence description always ends its packet.
        if (encoded.kind == EncodedFrame::Kind::kSilenceDescription || pendingFrames == perPacket)
            flush();
    }
    // Gaps shift the grouping, so a short packet may remain: at 20 ms, a silent frame 0 and speech
    // in 1 to 3 leave frame 3 alone.
    flush();
    return packets;
}
