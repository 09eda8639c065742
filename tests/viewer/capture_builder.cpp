/*
 * Packets and file framing use opposite byte orders: put16 and put32 write network order into a
 * packet, while le32 writes the little-endian fields of the file and record headers. The
 * constructor lays down the file header. From there rtp() wraps its payload with ipv4UdpRtp and
 * hands it to raw(), which ends in rawWithCaplen(), where the record is appended to _bytes. These
 * calls return the builder so that they chain, and records stay in call order. stream() cuts an
 * array of codes, such as one from sweepCodes(), into such packets.
 */
#include "capture_builder.h"

#include <cmath>
#include <fstream>
#include <numbers>

#include "media/g711_tables.h"

namespace {

constexpr uint32_t kPcapMagic = 0xA1B2C3D4;
constexpr uint32_t kLinkTypeRaw = 101;

void put16(std::vector<uint8_t>& out, uint16_t v)
{
    out.push_back(static_cast<uint8_t>(v >> 8));
    out.push_back(static_cast<uint8_t>(v));
}

void put32(std::vector<uint8_t>& out, uint32_t v)
{
    put16(out, static_cast<uint16_t>(v >> 16));
    put16(out, static_cast<uint16_t>(v));
}

std::vector<uint8_t> ipv4UdpRtp(uint16_t sequence, uint32_t timestamp, uint32_t ssrc,
                                const std::vector<uint8_t>& payload)
{
    std::vector<uint8_t> p;
    // 20 bytes of IPv4, 8 of UDP and 12 of RTP header: 160 payload bytes give 200, and a UDP
    // length of 180 below.
    const uint16_t total = static_cast<uint16_t>(40 + payload.size());
    p.insert(p.end(), {0x45, 0});
    put16(p, total);
    p.insert(p.end(), {0, 0, 0, 0, 64, 17, 0, 0});
    put32(p, 0x0A000001);
    put32(p, 0x0A000002);
    put16(p, 4000);
    put16(p, 5000);
    put16(p, static_cast<uint16_t>(total - 20));
    put16(p, 0);
    p.insert(p.end(), {0x80, 0}); // RTP version 2, payload type 0
    put16(p, sequence);
    put32(p, timestamp);
    put32(p, ssrc);
    p.insert(p.end(), payload.begin(), payload.end());
    return p;
}

} // namespace

CaptureBuilder::CaptureBuilder()
{
    le32(kPcapMagic);
    _bytes.insert(_bytes.end(), {2, 0, 4, 0}); // version 2.4
    le32(0);
    le32(0);
    le32(65535);
    le32(kLinkTypeRaw);
}

CaptureBuilder& CaptureBuilder::rtp(uint32_t timeMs, uint16_t sequence, uint32_t timestamp,
                                    const std::vector<uint8_t>& payload, uint32_t ssrc)
{
    return raw(timeMs, ipv4UdpRtp(sequence, timestamp, ssrc, payload));
}

CaptureBuilder& CaptureBuilder::raw(uint32_t timeMs, const std::vector<uint8_t>& packet)
{
    return rawWithCaplen(timeMs, packet, static_cast<uint32_t>(packet.size()));
}

CaptureBuilder& CaptureBuilder::rawWithCaplen(uint32_t timeMs, const std::vector<uint8_t>& packet, uint32_t caplen)
{
    // A recording starts at some wall-clock time, not at the epoch.
    constexpr uint32_t kStartSeconds = 1700000000;
    le32(kStartSeconds + timeMs / 1000);
    le32(timeMs % 1000 * 1000);
    // Only this field follows caplen; the packet is appended whole, so a reader that goes by a
    // forced value misses the start of the next record.
    le32(caplen);
    le32(static_cast<uint32_t>(packet.size()));
    _bytes.insert(_bytes.end(), packet.begin(), packet.end());
    return *this;
}

CaptureBuilder CaptureBuilder::stream(const std::vector<uint8_t>& codes)
{
    CaptureBuilder capture;
    // The codes must come in multiples of 160, as a packet copies a full 160: 320 codes give
    // packets at 0 and 20 ms.
    for (size_t i = 0; i * 160 < codes.size(); ++i)
        capture.rtp(static_cast<uint32_t>(20 * i), static_cast<uint16_t>(i), static_cast<uint32_t>(160 * i),
                    std::vector<uint8_t>(codes.begin() + 160 * i, codes.begin() + 160 * (i + 1)));
    return capture;
}

void CaptureBuilder::save(const std::string& path) const
{
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(_bytes.data()), _bytes.size());
}

void CaptureBuilder::le32(uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        _bytes.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

std::vector<uint8_t> sweepCodes(size_t n)
{
    std::vector<uint8_t> codes(n);
    double phase = 0;
    for (size_t i = 0; i < n; ++i)
    {
        // Adding up the phase avoids jumps in the wave while the pitch climbs 10 Hz per 160
        // samples, from 200 Hz to 700 Hz at sample 8000.
        phase += 2 * std::numbers::pi * (200 + 0.5 * static_cast<double>(i) / 8) / 8000;
        codes[i] = G711Tables::encodeMuLaw(static_cast<int16_t>(6000 * std::sin(phase)));
    }
    return codes;
}
