// Builds small recording captures in memory for the decoder's tests: a
// libpcap file header, then records of IPv4/UDP/RTP packets or raw bytes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class CaptureBuilder
{
public:
    static constexpr size_t kFileHeaderBytes = 24;
    static constexpr size_t kRecordHeaderBytes = 16;

    CaptureBuilder();

    // One G.711 mu-law packet of stream 10.0.0.1:4000 -> 10.0.0.2:5000.
    CaptureBuilder& rtp(uint32_t timeMs, uint16_t sequence, uint32_t timestamp, const std::vector<uint8_t>& payload,
                        uint32_t ssrc = 0x11223344);
    // A record holding exactly these bytes; caplen can be forced to lie.
    CaptureBuilder& raw(uint32_t timeMs, const std::vector<uint8_t>& packet);
    CaptureBuilder& rawWithCaplen(uint32_t timeMs, const std::vector<uint8_t>& packet, uint32_t caplen);

    // 20 ms packets, one after the other from time 0, carrying the codes.
    static CaptureBuilder stream(const std::vector<uint8_t>& codes);

    const std::vector<uint8_t>& bytes() const { return _bytes; }
    size_t size() const { return _bytes.size(); }
    void save(const std::string& path) const;

private:
    void le32(uint32_t v);

    std::vector<uint8_t> _bytes;
};

// G.711 mu-law codes of a slowly changing sweep, different in every frame.
std::vector<uint8_t> sweepCodes(size_t n);
