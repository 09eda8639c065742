/*
 * Walks packets in time order, keeps running packet and payload byte totals, and turns them into
 * one compound datagram per interval. The packets must be sorted by time, since both the end of
 * the loop and the counting rely on it. An empty list or an interval that rounds to zero or less
 * gives no reports.
 */
#include "mkrrtp/rtcp_reporter.h"

#include <cmath>

#include "mkrrtp/byte_writer.h"

namespace {

constexpr int64_t kNsPerSecond = 1'000'000'000;
constexpr uint32_t kNtpUnixOffsetSeconds = 2208988800u; // 1900-01-01 to 1970-01-01
constexpr uint8_t kVersion2 = 0x80;
constexpr uint8_t kCnameItem = 1;
constexpr int64_t kSamplesPerSecond = 8000;

} // namespace

std::vector<Datagram> RtcpReporter::reports(const std::vector<RtpPacket>& sent) const
{
    std::vector<Datagram> out;
    const int64_t intervalNs = std::llround(_intervalSeconds * kNsPerSecond);
    if (intervalNs <= 0 || sent.empty())
        return out;
    uint32_t packets = 0;
    uint32_t octets = 0;
    size_t next = 0;
    for (int64_t t = sent.front().timeNs + intervalNs; t <= sent.back().timeNs; t += intervalNs)
    {
        // A packet stamped exactly t is left for the next report. The first t lies after the first
        // packet, so next is at least 1 when sent[next - 1] is read.
        for (; next < sent.size() && sent[next].timeNs < t; ++next)
        {
            ++packets;
            octets += static_cast<uint32_t>(sent[next].payload.size());
        }
        out.push_back(report(sent[next - 1], t, packets, octets));
    }
    return out;
}

Datagram RtcpReporter::report(const RtpPacket& latest, int64_t timeNs, uint32_t packets, uint32_t octets) const
{
    Datagram datagram{latest.flow.rtcp(), timeNs, {}};
    ByteWriter out(datagram.payload);
    out.u8(kVersion2);
    out.u8(kPacketTypeSenderReport);
    out.u16(6); // length in 32-bit words minus one
    out.u32(latest.ssrc);
    const int64_t fractionNs = timeNs % kNsPerSecond;
    out.u32(static_cast<uint32_t>(timeNs / kNsPerSecond) + kNtpUnixOffsetSeconds);
    // Scales nanoseconds to units of 1/2^32 second: 500,000,000 becomes 0x80000000. The fraction
    // is below 2^30, so the shift fits 64 bits.
    out.u32(static_cast<uint32_t>((static_cast<uint64_t>(fractionNs) << 32) / kNsPerSecond));
    // Carries the RTP clock on to the report time: 20 ms after the latest packet adds 160.
    const int64_t elapsedSamples = (timeNs - latest.timeNs) * kSamplesPerSecond / kNsPerSecond;
    out.u32(latest.timestamp + static_cast<uint32_t>(elapsedSamples));
    out.u32(packets);
    out.u32(octets);

    // Source description: header, SSRC, CNAME item, end marker, padded to 32 bits.
    const size_t itemBytes = 2 + _cname.size() + 1;
    // Rounds up to whole words: a 5-character name takes 12 bytes, 3 words, while 6 characters
    // take 4.
    const size_t chunkWords = (4 + itemBytes + 3) / 4;
    out.u8(kVersion2 | 1);
    out.u8(kPacketTypeSourceDescription);
    out.u16(static_cast<uint16_t>(chunkWords));
    out.u32(latest.ssrc);
    out.u8(kCnameItem);
    out.u8(static_cast<uint8_t>(_cname.size()));
    out.text(_cname);
    for (size_t i = 4 + itemBytes - 1; i < chunkWords * 4; ++i)
        out.u8(0);
    return datagram;
}
