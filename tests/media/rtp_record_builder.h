// Builds capture records (IPv4 + UDP + RTP, no link layer) in memory for the
// packet decoder's tests.
#pragma once

#include <cstdint>
#include <vector>

struct RtpTestStream
{
    uint32_t sourceAddress = 0x0A000001; // 10.0.0.1
    uint16_t sourcePort = 4000;
    uint32_t destinationAddress = 0x0A000002; // 10.0.0.2
    uint16_t destinationPort = 5000;
    uint32_t ssrc = 0x11223344;
    int payloadType = 0;
    int csrcCount = 0;

    // The other direction of the same conversation, with its own SSRC.
    RtpTestStream Mirrored(uint32_t otherSsrc) const;
};

std::vector<uint8_t> MakeRtpRecord(const RtpTestStream& stream, uint16_t sequence, uint32_t timestamp,
                                   const std::vector<uint8_t>& payload);
