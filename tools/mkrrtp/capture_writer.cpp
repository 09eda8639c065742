/*
 * Streams packets into a capture file: the constructor emits the file header, each write() appends
 * one record, and finish() closes the file and may shorten it. All bytes pass through put(), whose
 * running size later tells finish() where to cut. Nothing can be written after finish(), because
 * put() throws on the closed stream.
 */
#include "mkrrtp/capture_writer.h"

#include <algorithm>
#include <filesystem>
#include <stdexcept>

#include "mkrrtp/byte_writer.h"

namespace {

constexpr uint32_t kMagicMicroseconds = 0xA1B2C3D4;
constexpr uint32_t kMagicNanoseconds = 0xA1B23C4D;
constexpr uint16_t kVersionMajor = 2;
constexpr uint16_t kVersionMinor = 4;
constexpr int64_t kNsPerSecond = 1000000000;

} // namespace

CaptureWriter::CaptureWriter(const std::string& path, const CaptureFormat& format)
    : _path(path), _format(format), _out(path, std::ios::binary | std::ios::trunc)
{
    if (!_out)
        throw std::runtime_error(path + ": cannot create");
    if (format.snaplen == 0)
        throw std::runtime_error("snapshot length must be above 0");
    std::vector<uint8_t> header;
    ByteWriter out(header, format.bigEndian);
    out.u32(format.nanosecond ? kMagicNanoseconds : kMagicMicroseconds);
    out.u16(kVersionMajor);
    out.u16(kVersionMinor);
    out.u32(0); // time zone offset
    out.u32(0); // time stamp accuracy
    out.u32(format.snaplen);
    out.u32(kLinkTypeRaw);
    put(header);
}

void CaptureWriter::write(int64_t timeNs, const std::vector<uint8_t>& packet)
{
    const int64_t seconds = timeNs / kNsPerSecond;
    // The sign is tested on timeNs, since division truncates toward zero: -1 ns gives 0 seconds
    // and would pass.
    if (timeNs < 0 || seconds > UINT32_MAX)
        throw std::runtime_error("capture time outside the file's range");
    const int64_t fraction = timeNs % kNsPerSecond;
    // With a snapshot length of 96, a 200-byte packet stores 96 bytes but still records 200 as its
    // full length.
    const uint32_t captured = static_cast<uint32_t>(std::min<size_t>(packet.size(), _format.snaplen));
    std::vector<uint8_t> record;
    record.reserve(kRecordHeaderBytes + captured);
    ByteWriter out(record, _format.bigEndian);
    out.u32(static_cast<uint32_t>(seconds));
    out.u32(static_cast<uint32_t>(_format.nanosecond ? fraction : fraction / 1000));
    out.u32(captured);
    out.u32(static_cast<uint32_t>(packet.size()));
    record.insert(record.end(), packet.begin(), packet.begin() + captured);
    put(record);
    _lastRecordBytes = record.size();
}

void CaptureWriter::put(const std::vector<uint8_t>& bytes)
{
    _out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!_out)
        throw std::runtime_error(_path + ": write failed");
    _size += bytes.size();
}

void CaptureWriter::finish(uint32_t cutBytes)
{
    // Before the first record the limit is 0, so the file header cannot be cut.
    if (cutBytes > _lastRecordBytes)
        throw std::runtime_error("cannot cut more than the last record");
    // Closing flushes buffered bytes, so a write error may show up only here, and the resize needs
    // the complete file.
    _out.close();
    if (!_out)
        throw std::runtime_error(_path + ": write failed");
    if (cutBytes == 0)
        return;
    std::error_code error;
    std::filesystem::resize_file(_path, _size - cutBytes, error);
    if (error)
        throw std::runtime_error(_path + ": cannot shorten: " + error.message());
}
