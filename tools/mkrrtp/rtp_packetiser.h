// Cuts one direction's audio into RTP packets of a codec and packet time, as
// a phone sends them: sequence numbers one apart, timestamps in samples, and
// with G.729 Annex B silence descriptions and gaps while it is quiet.
#pragma once

#include <cstdint>
#include <vector>

#include "mkrrtp/codec.h"
#include "mkrrtp/datagram.h"
#include "mkrrtp/rtp_packet.h"

struct RtpStreamConfig
{
    Codec codec = Codec::kPcmu;
    int ptimeMs = 20; // 10, 20 or 30
    Flow flow;
    uint32_t ssrc = 0;
    uint16_t firstSequence = 0;
    uint32_t firstTimestamp = 0;
    int64_t startNs = 0; // time of the first sample, nanoseconds since the Unix epoch
};

class RtpPacketiser
{
public:
    static constexpr int kFrameMs = 10;

    explicit RtpPacketiser(const RtpStreamConfig& config) : _config(config) {}

    // Audio that does not fill the last packet is padded with silence. Each
    // packet is stamped with the time of its first sample.
    std::vector<RtpPacket> packetise(const std::vector<int16_t>& samples) const;

    int framesPerPacket() const { return _config.ptimeMs / kFrameMs; }

private:
    RtpPacket startPacket(size_t firstFrame, size_t packetIndex, bool marker) const;

    RtpStreamConfig _config;
};
