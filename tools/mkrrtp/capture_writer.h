// Writes a classic libpcap savefile of raw IPv4 packets (link type RAW, 101):
// microsecond or nanosecond time stamps, either byte order, a snapshot
// length, and optionally a last record cut short as by an unfinished copy.
#pragma once

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

struct CaptureFormat
{
    bool nanosecond = false;
    bool bigEndian = false;
    uint32_t snaplen = 65535;
};

class CaptureWriter
{
public:
    static constexpr uint32_t kLinkTypeRaw = 101;
    static constexpr size_t kFileHeaderBytes = 24;
    static constexpr size_t kRecordHeaderBytes = 16;

    // Creates the file and writes its header; throws std::runtime_error.
    CaptureWriter(const std::string& path, const CaptureFormat& format);

    // Records the packet, cut to the snapshot length; timeNs counts from the
    // Unix epoch and must fit the format's 32-bit seconds.
    void write(int64_t timeNs, const std::vector<uint8_t>& packet);

    // Closes the file after removing its last cutBytes bytes, which must lie
    // within the last record (its header included); throws std::runtime_error.
    void finish(uint32_t cutBytes = 0);

    // Bytes of the last record written, header included; 0 before the first.
    size_t lastRecordBytes() const { return _lastRecordBytes; }

private:
    void put(const std::vector<uint8_t>& bytes);

    std::string _path;
    CaptureFormat _format;
    std::ofstream _out;
    uint64_t _size = 0;
    size_t _lastRecordBytes = 0;
};
