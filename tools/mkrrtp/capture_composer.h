// Builds a whole capture from its description: each direction's audio is
// packetised, impaired and joined with its RTCP and foreign packets, and
// everything is recorded in capture-time order.
#pragma once

#include <vector>

#include "mkrrtp/capture_options.h"
#include "mkrrtp/datagram.h"
#include "mkrrtp/rtp_packetiser.h"

class CaptureComposer
{
public:
    explicit CaptureComposer(const CaptureOptions& options) : _options(options) {}

    // Every datagram of the capture in the order it is recorded; packets with
    // equal times keep direction A's before B's. Throws std::runtime_error.
    std::vector<Datagram> compose() const;

    // Composes the capture and writes it to the options's output path.
    void write() const;

    // The RTP stream of direction 0 (A) or 1 (B) before any impairment.
    RtpStreamConfig streamConfig(int direction) const;

private:
    std::vector<Datagram> composeDirection(int direction) const;

    CaptureOptions _options;
};
