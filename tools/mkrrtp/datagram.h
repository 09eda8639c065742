// A UDP datagram on its way into a capture: who sent it to whom, when it was
// captured, and the bytes above the UDP header.
#pragma once

#include <cstdint>
#include <vector>

// One direction of a UDP conversation; addresses in host order.
struct Flow
{
    uint32_t srcAddr = 0;
    uint32_t dstAddr = 0;
    uint16_t srcPort = 0;
    uint16_t dstPort = 0;

    Flow reversed() const { return Flow{dstAddr, srcAddr, dstPort, srcPort}; }
    // The companion RTCP flow of an RTP flow: both ports one higher.
    Flow rtcp() const
    {
        return Flow{srcAddr, dstAddr, static_cast<uint16_t>(srcPort + 1), static_cast<uint16_t>(dstPort + 1)};
    }
};

struct Datagram
{
    Flow flow;
    int64_t timeNs = 0; // capture time, nanoseconds since the Unix epoch
    std::vector<uint8_t> payload;
};
