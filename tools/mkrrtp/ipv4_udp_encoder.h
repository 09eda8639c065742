// Wraps a datagram in IPv4 and UDP headers with correct lengths and
// checksums, as a recording capture stores it (no link-layer header).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "mkrrtp/datagram.h"

class Ipv4UdpEncoder
{
public:
    static constexpr size_t kIpHeaderBytes = 20;
    static constexpr size_t kUdpHeaderBytes = 8;
    static constexpr size_t kMaxPayloadBytes = 65535 - kIpHeaderBytes - kUdpHeaderBytes;

    // Identification numbers count up from firstIdent, one per packet.
    explicit Ipv4UdpEncoder(uint16_t firstIdent) : _nextIdent(firstIdent) {}

    // Throws std::length_error when the payload does not fit one IPv4 packet.
    std::vector<uint8_t> encode(const Datagram& datagram);

    // The Internet checksum (ones' complement of the ones' complement sum) of
    // the bytes, starting from a partial sum.
    static uint16_t checksum(const uint8_t* data, size_t length, uint32_t partialSum = 0);

private:
    static uint32_t pseudoHeaderSum(const Flow& flow, size_t udpLength);

    uint16_t _nextIdent;
};
