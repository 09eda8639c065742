// What tells one RTP stream of a capture from another: its addresses, ports
// (all in host order) and SSRC.
#pragma once

#include <cstdint>

struct RtpStreamKey
{
    uint32_t sourceAddress = 0;
    uint32_t destinationAddress = 0;
    uint16_t sourcePort = 0;
    uint16_t destinationPort = 0;
    uint32_t ssrc = 0;

    bool operator==(const RtpStreamKey&) const = default;

    // The other direction of the same conversation; the SSRC plays no part.
    bool Mirrors(const RtpStreamKey& other) const
    {
        return sourceAddress == other.destinationAddress && sourcePort == other.destinationPort &&
               destinationAddress == other.sourceAddress && destinationPort == other.sourcePort;
    }
};
