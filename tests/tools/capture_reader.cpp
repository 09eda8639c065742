/*
 * Turns a capture file into plain records and a record into its IPv4, UDP and RTP fields.
 * readCapture copies everything out of libpcap and closes it before returning, so its result
 * stands alone. parseRecord then works on one record's bytes, reporting wrong checksums and
 * lengths as flags instead of rejecting the record.
 */
#include "capture_reader.h"

#include <pcap/pcap.h>

#include "mkrrtp/ipv4_udp_encoder.h"

namespace {

uint16_t be16(const uint8_t* p)
{
    return static_cast<uint16_t>(p[0] << 8 | p[1]);
}
uint32_t be32(const uint8_t* p)
{
    return static_cast<uint32_t>(be16(p)) << 16 | be16(p + 2);
}

} // namespace

CaptureContents readCapture(const std::string& path)
{
    CaptureContents contents;
    char error[PCAP_ERRBUF_SIZE] = {};
    pcap_t* pcap = pcap_open_offline_with_tstamp_precision(path.c_str(), PCAP_TSTAMP_PRECISION_NANO, error);
    if (!pcap)
    {
        // An empty openError stands for success, so a failure without a message gets a text of its
        // own.
        contents.openError = error[0] ? error : "unknown error";
        return contents;
    }
    contents.linkType = pcap_datalink(pcap);
    contents.snaplen = pcap_snapshot(pcap);
    pcap_pkthdr* header = nullptr;
    const u_char* data = nullptr;
    while ((contents.endResult = pcap_next_ex(pcap, &header, &data)) == 1)
    {
        CaptureRecord record;
        // With nanosecond precision requested, libpcap puts nanoseconds into tv_usec, so it is
        // added unscaled.
        record.timeNs = static_cast<int64_t>(header->ts.tv_sec) * 1000000000 + header->ts.tv_usec;
        record.captured = header->caplen;
        record.length = header->len;
        // The data belongs to libpcap and lasts only until the next read, hence the copy.
        record.bytes.assign(data, data + header->caplen);
        contents.records.push_back(std::move(record));
    }
    pcap_close(pcap);
    return contents;
}

std::optional<UdpRtpView> parseRecord(const CaptureRecord& record)
{
    constexpr size_t kIp = Ipv4UdpEncoder::kIpHeaderBytes;
    constexpr size_t kUdp = Ipv4UdpEncoder::kUdpHeaderBytes;
    const std::vector<uint8_t>& b = record.bytes;
    if (b.size() < kIp + kUdp + 12)
        return std::nullopt;
    UdpRtpView view;
    view.flow = Flow{be32(&b[12]), be32(&b[16]), be16(&b[20]), be16(&b[22])};
    // Summing a header that includes its own checksum gives zero when it is intact; 0x45 is
    // version 4 without options, which the fixed offsets here rely on.
    view.ipChecksumOk = b[0] == 0x45 && Ipv4UdpEncoder::checksum(b.data(), kIp) == 0;
    const size_t udpLength = be16(&b[24]);
    view.lengthsOk = be16(&b[2]) == record.length && udpLength == record.length - kIp && b[9] == 17;
    // The UDP checksum covers the whole datagram, so for a record cut by the snapshot length it
    // stays false.
    if (view.lengthsOk && b.size() == record.length)
    {
        const uint32_t pseudo = (view.flow.srcAddr >> 16) + (view.flow.srcAddr & 0xFFFF) + (view.flow.dstAddr >> 16) +
                                (view.flow.dstAddr & 0xFFFF) + 17 + static_cast<uint32_t>(udpLength);
        view.udpChecksumOk = Ipv4UdpEncoder::checksum(&b[kIp], udpLength, pseudo) == 0;
    }
    const uint8_t* rtp = &b[kIp + kUdp];
    view.rtpVersion = rtp[0] >> 6;
    view.marker = (rtp[1] & 0x80) != 0;
    view.payloadType = rtp[1] & 0x7F;
    view.sequence = be16(rtp + 2);
    view.timestamp = be32(rtp + 4);
    view.ssrc = be32(rtp + 8);
    view.udpPayload.assign(b.begin() + kIp + kUdp, b.end());
    view.rtpPayload.assign(b.begin() + kIp + kUdp + 12, b.end());
    return view;
}
