// One RTP packet (fixed 12-byte header, no CSRCs or extensions) as it leaves
// its sender, with the time it reaches the capture.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "mkrrtp/datagram.h"

struct RtpPacket
{
    static constexpr size_t kHeaderBytes = 12;

    Flow flow;
    int64_t timeNs = 0; // capture time, nanoseconds since the Unix epoch
    int payloadType = 0;
    bool marker = false;
    uint16_t sequence = 0;
    uint32_t timestamp = 0;
    uint32_t ssrc = 0;
    std::vector<uint8_t> payload;

    // The RTP header and payload as carried in a UDP datagram.
    Datagram toDatagram() const;
};
