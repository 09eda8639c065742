// Reads a written capture back through libpcap, as the recording decoder
// does, and takes its IPv4/UDP/RTP headers apart for the checks.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "mkrrtp/datagram.h"

struct CaptureRecord
{
    int64_t timeNs = 0;
    uint32_t captured = 0;
    uint32_t length = 0;
    std::vector<uint8_t> bytes;
};

struct CaptureContents
{
    std::string openError; // empty when libpcap opened the file
    int linkType = -1;
    int snaplen = 0;
    std::vector<CaptureRecord> records;
    int endResult = 0; // the pcap_next_ex result that ended reading
};

// Opened with nanosecond precision, so record times keep every digit stored.
CaptureContents readCapture(const std::string& path);

struct UdpRtpView
{
    Flow flow;
    bool ipChecksumOk = false;
    bool udpChecksumOk = false;
    bool lengthsOk = false; // IP total and UDP lengths agree with the record
    int rtpVersion = 0;
    int payloadType = 0;
    bool marker = false;
    uint16_t sequence = 0;
    uint32_t timestamp = 0;
    uint32_t ssrc = 0;
    std::vector<uint8_t> udpPayload;
    std::vector<uint8_t> rtpPayload;
};

// None for a record too short to hold IPv4, UDP and an RTP header.
std::optional<UdpRtpView> parseRecord(const CaptureRecord& record);
