// Read-only view of one capture record: an IPv4 packet carrying UDP and RTP,
// from the IP header on. The caller makes sure the fixed headers are there.
#pragma once

#include <cstddef>
#include <cstdint>

#include "media/rtp_stream_key.h"

class RtpCaptureRecord
{
public:
    static constexpr size_t kRtpOffset = 28; // 20 bytes of IPv4 header, 8 of UDP
    static constexpr size_t kRtpFixedHeaderBytes = 12;
    static constexpr size_t kHeaderBytes = kRtpOffset + kRtpFixedHeaderBytes;
    static constexpr size_t kCsrcBytes = 4;
    // An IPv4 packet's total length field is 16 bits wide.
    static constexpr size_t kMaxBytes = 65535;
    static constexpr size_t kMaxPayloadBytes = kMaxBytes - kHeaderBytes;
    static constexpr uint8_t kIpv4WithPlainHeader = 0x45;
    static constexpr uint8_t kUdpProtocol = 17;
    static constexpr int kRtpVersion = 2;

    // `length` must be at least kHeaderBytes.
    RtpCaptureRecord(const uint8_t* bytes, size_t length) : bytes_(bytes), length_(length) {}

    uint8_t ipVersionAndHeaderLength() const { return bytes_[0]; }
    int ipVersion() const { return bytes_[0] >> 4; }
    int protocol() const { return bytes_[9]; }
    int rtpVersion() const { return bytes_[kRtpOffset] >> 6; }
    int csrcCount() const { return bytes_[kRtpOffset] & 0x0F; }
    int payloadType() const { return bytes_[kRtpOffset + 1] & 0x7F; }
    uint16_t sequence() const { return Read16(kRtpOffset + 2); }
    uint32_t timestamp() const { return Read32(kRtpOffset + 4); }
    uint32_t ssrc() const { return Read32(kRtpOffset + 8); }
    RtpStreamKey key() const { return {Read32(12), Read32(16), Read16(20), Read16(22), ssrc()}; }

    // The RTP packet: header, CSRC list and payload (padding included).
    const uint8_t* rtp() const { return bytes_ + kRtpOffset; }
    size_t rtpLength() const { return length_ - kRtpOffset; }
    // Negative when the CSRC list claims more than the record holds.
    int64_t payloadLength() const
    {
        return static_cast<int64_t>(length_) - static_cast<int64_t>(kHeaderBytes) -
               static_cast<int64_t>(kCsrcBytes) * csrcCount();
    }

private:
    uint16_t Read16(size_t at) const { return static_cast<uint16_t>(bytes_[at] << 8 | bytes_[at + 1]); }
    uint32_t Read32(size_t at) const
    {
        return uint32_t{bytes_[at]} << 24 | uint32_t{bytes_[at + 1]} << 16 | uint32_t{bytes_[at + 2]} << 8 |
               bytes_[at + 3];
    }

    const uint8_t* bytes_;
    size_t length_;
};
