// Reads the records of a recording capture (a libpcap savefile) in order,
// also while the file is still being downloaded: it can tell whether the
// next record is already complete in the file.
#pragma once

#include <pcap/pcap.h>

#include <QString>
#include <cstdint>
#include <memory>

namespace Pemtor {

class CaptureReader
{
public:
    enum class Next
    {
        Record,
        End,
        Error
    };
    // Where the record at a position stands in a file of a given size.
    enum class RecordState
    {
        Complete,
        Incomplete,
        Damaged
    };

    CaptureReader() = default;
    ~CaptureReader();
    CaptureReader(const CaptureReader&) = delete;
    CaptureReader& operator=(const CaptureReader&) = delete;

    // Opens the capture; on failure returns false and libpcap's reason in error.
    bool open(const QString& path, QString& error);
    void close();
    bool isOpen() const { return _pcap != nullptr; }

    // The file position of the next record; -1 when it cannot be told.
    int64_t position() const { return _position; }
    // Judged from the header of the record at position: Complete when the
    // record lies whole within the first fileBytes bytes of the file,
    // Incomplete when it (or its header) does not yet, Damaged when its header
    // gives a length that no capture record can have.
    RecordState recordState(int64_t position, int64_t fileBytes) const;
    // The next record: Record (header and data valid until the next call),
    // End at the clean end of the file, Error for a truncated or damaged
    // record (errorText says why).
    Next next(const pcap_pkthdr*& header, const u_char*& data);
    QString errorText() const;

private:
    int64_t recordBytes(int64_t position) const;
    bool plausibleRecordBytes(int64_t bytes) const;
    const uint8_t* peek(int64_t position, size_t n) const;
    int64_t streamPosition() const;
    uint32_t fileUint32(const uint8_t* bytes) const;

    pcap_t* _pcap = nullptr;
    // The stream's read buffer, kept for the next capture: it must outlive
    // the stream, which pcap_close closes.
    std::unique_ptr<char[]> _readBuffer;
    bool _pcapng = false;
    // The record header of the classic format; a few old writers used 24 bytes.
    int _recordHeaderBytes = 16;
    // Counted from the records read: asking the stream costs a system call
    // per record.
    int64_t _position = -1;
    // Bytes of the file read ahead for peeking at record headers; the file
    // only grows, so they stay valid.
    static constexpr size_t kPeekBytes = 65536;
    mutable std::unique_ptr<uint8_t[]> _peekBuffer;
    mutable size_t _peekBytes = 0;
    mutable int64_t _peekStart = 0;
};

} // namespace Pemtor
