/*
 * Assembles an IPv4, UDP and RTP packet byte by byte from a stream description, writing multi-byte
 * fields in network order. The record starts zero-filled, so fields not written, such as both
 * checksums and the CSRC entries, stay zero.
 */
#include "rtp_record_builder.h"

#include <cstddef>

namespace {

// Writes the low 16 bits, high byte first: 0x1234 becomes 12 34. The vector must already reach at
// + 1.
void Put16(std::vector<uint8_t>& out, size_t at, uint32_t value)
{
    out[at] = static_cast<uint8_t>(value >> 8);
    out[at + 1] = static_cast<uint8_t>(value);
}

void Put32(std::vector<uint8_t>& out, size_t at, uint32_t value)
{
    Put16(out, at, value >> 16);
    Put16(out, at + 2, value & 0xFFFF);
}

} // namespace

RtpTestStream RtpTestStream::Mirrored(uint32_t otherSsrc) const
{
    // Starting from a copy keeps the payload type and CSRC count equal in both directions.
    RtpTestStream other = *this;
    other.sourceAddress = destinationAddress;
    other.sourcePort = destinationPort;
    other.destinationAddress = sourceAddress;
    other.destinationPort = sourcePort;
    other.ssrc = otherSsrc;
    return other;
}

std::vector<uint8_t> MakeRtpRecord(const RtpTestStream& stream, uint16_t sequence, uint32_t timestamp,
                                   const std::vector<uint8_t>& payload)
{
    // Each CSRC entry takes 4 bytes, so a count of 2 gives a 20-byte header.
    const size_t rtpHeader = 12 + 4 * static_cast<size_t>(stream.csrcCount);
    std::vector<uint8_t> record(28 + rtpHeader + payload.size());
    record[0] = 0x45;
    Put16(record, 2, static_cast<uint32_t>(record.size()));
    record[8] = 64; // time to live
    record[9] = 17; // UDP
    Put32(record, 12, stream.sourceAddress);
    Put32(record, 16, stream.destinationAddress);
    Put16(record, 20, stream.sourcePort);
    Put16(record, 22, stream.destinationPort);
    Put16(record, 24, static_cast<uint32_t>(record.size() - 20));
    // Version 2 sits in the top two bits; a count above 15 would spill into the flag bits.
    record[28] = static_cast<uint8_t>(0x80 | stream.csrcCount);
    record[29] = static_cast<uint8_t>(stream.payloadType & 0x7F);
    Put16(record, 30, sequence);
    Put32(record, 32, timestamp);
    Put32(record, 36, stream.ssrc);
    for (size_t i = 0; i < payload.size(); ++i)
        record[28 + rtpHeader + i] = payload[i];
    return record;
}
