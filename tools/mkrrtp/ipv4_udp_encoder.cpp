/*
 * Builds a complete IPv4 packet around a UDP payload. encode() writes each header with a zero
 * checksum field, sums the finished bytes and patches the result in. The identification counter is
 * the only state, so the order of calls decides which packet gets which number.
 */
#include "mkrrtp/ipv4_udp_encoder.h"

#include <stdexcept>

#include "mkrrtp/byte_writer.h"

namespace {

constexpr uint8_t kVersion4Ihl5 = 0x45;
constexpr uint8_t kDscpExpedited = 0xB8; // what phones mark voice with
constexpr uint16_t kDontFragment = 0x4000;
constexpr uint8_t kTtl = 64;
constexpr uint8_t kProtocolUdp = 17;
constexpr size_t kIpChecksumOffset = 10;

// An odd last byte counts as the high half of a word padded with zero: 0xAB adds 0xAB00.
uint32_t sumWords(const uint8_t* data, size_t length, uint32_t sum)
{
    for (size_t i = 0; i + 1 < length; i += 2)
        sum += static_cast<uint32_t>(data[i] << 8 | data[i + 1]);
    if (length & 1)
        sum += static_cast<uint32_t>(data[length - 1] << 8);
    return sum;
}

} // namespace

uint16_t Ipv4UdpEncoder::checksum(const uint8_t* data, size_t length, uint32_t partialSum)
{
    uint32_t sum = sumWords(data, length, partialSum);
    // One fold may carry again: 0x1FFFF becomes 0x10000, then 1.
    while (sum >> 16)
        sum = (sum & 0xFFFF) + (sum >> 16);
    return static_cast<uint16_t>(~sum);
}

uint32_t Ipv4UdpEncoder::pseudoHeaderSum(const Flow& flow, size_t udpLength)
{
    return (flow.srcAddr >> 16) + (flow.srcAddr & 0xFFFF) + (flow.dstAddr >> 16) + (flow.dstAddr & 0xFFFF) +
           kProtocolUdp + static_cast<uint32_t>(udpLength);
}

std::vector<uint8_t> Ipv4UdpEncoder::encode(const Datagram& datagram)
{
    // This limit keeps both 16-bit length fields from overflowing: 65507 + 28 is 65535.
    if (datagram.payload.size() > kMaxPayloadBytes)
        throw std::length_error("datagram too long for IPv4");
    const size_t udpLength = kUdpHeaderBytes + datagram.payload.size();
    std::vector<uint8_t> packet;
    packet.reserve(kIpHeaderBytes + udpLength);
    ByteWriter out(packet);
    out.u8(kVersion4Ihl5);
    out.u8(kDscpExpedited);
    out.u16(static_cast<uint16_t>(kIpHeaderBytes + udpLength));
    out.u16(_nextIdent++);
    out.u16(kDontFragment);
    out.u8(kTtl);
    out.u8(kProtocolUdp);
    out.u16(0);
    out.u32(datagram.flow.srcAddr);
    out.u32(datagram.flow.dstAddr);
    // Needs the addresses in place, as the sum covers all 20 header bytes.
    ByteWriter::put16At(packet, kIpChecksumOffset, checksum(packet.data(), kIpHeaderBytes));

    out.u16(datagram.flow.srcPort);
    out.u16(datagram.flow.dstPort);
    out.u16(static_cast<uint16_t>(udpLength));
    out.u16(0);
    out.bytes(datagram.payload);
    uint16_t udpChecksum =
        checksum(packet.data() + kIpHeaderBytes, udpLength, pseudoHeaderSum(datagram.flow, udpLength));
    // Zero would mean "no checksum" in UDP over IPv4; its ones' complement twin stands in.
    if (udpChecksum == 0)
        udpChecksum = 0xFFFF;
    // The checksum is the last field of the UDP header, 6 bytes in.
    ByteWriter::put16At(packet, kIpHeaderBytes + 6, udpChecksum);
    return packet;
}
