// The RTCP a sender adds beside its RTP: a compound sender report with a
// CNAME description at a fixed interval, on the RTP ports plus one.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "mkrrtp/datagram.h"
#include "mkrrtp/rtp_packet.h"

class RtcpReporter
{
public:
    static constexpr int kPacketTypeSenderReport = 200;
    static constexpr int kPacketTypeSourceDescription = 202;

    RtcpReporter(double intervalSeconds, std::string cname)
        : _intervalSeconds(intervalSeconds), _cname(std::move(cname))
    {}

    // One report per interval after the first sent packet, up to the last,
    // describing what was sent before it.
    std::vector<Datagram> reports(const std::vector<RtpPacket>& sent) const;

private:
    Datagram report(const RtpPacket& latest, int64_t timeNs, uint32_t packets, uint32_t octets) const;

    double _intervalSeconds;
    std::string _cname;
};
