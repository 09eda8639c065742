#include "viewer/playback/capture_reader.h"

#include <unistd.h>

#include <QFile>
#include <cstdio>
#include <cstring>

namespace Pemtor {

namespace {

constexpr uint32_t kPcapngMagic = 0x0A0D0D0A;
constexpr uint32_t kModifiedPcapMagic = 0xA1B2CD34;
constexpr uint32_t kModifiedPcapMagicSwapped = 0x34CDB2A1;
constexpr int kClassicRecordHeaderBytes = 16;
constexpr int kModifiedRecordHeaderBytes = 24;
constexpr int kCaplenOffset = 8;
constexpr int kBlockLengthOffset = 4;
constexpr int64_t kMaxCapturedBytes = 262144;
constexpr int64_t kMinBlockBytes = 12;
constexpr int64_t kMaxBlockBytes = 16 * 1024 * 1024;
// libpcap reads record by record through stdio; a buffer of a downloaded
// block's size or more turns its reads into one system call per block
// instead of one per few records. stdio takes the size only with a buffer
// of ours.
constexpr size_t kReadBufferBytes = 256 * 1024;

uint32_t hostUint32(const uint8_t* bytes)
{
    uint32_t value;
    memcpy(&value, bytes, sizeof value);
    return value;
}

} // namespace

CaptureReader::~CaptureReader()
{
    close();
}

bool CaptureReader::open(const QString& path, QString& error)
{
    close();
    char errorBuffer[PCAP_ERRBUF_SIZE] = {};
    const QByteArray name = QFile::encodeName(path);
    if (FILE* file = fopen(name.constData(), "rbe"))
    {
        if (!_readBuffer)
            _readBuffer = std::make_unique_for_overwrite<char[]>(kReadBufferBytes);
        setvbuf(file, _readBuffer.get(), _IOFBF, kReadBufferBytes);
        _pcap = pcap_fopen_offline(file, errorBuffer);
        if (!_pcap)
            fclose(file);
    }
    else
    {
        // libpcap words the reason as it always has.
        _pcap = pcap_open_offline(name.constData(), errorBuffer);
    }
    if (!_pcap)
    {
        error = QString::fromLocal8Bit(errorBuffer);
        return false;
    }
    _peekBytes = 0;
    _position = streamPosition();
    const uint8_t* magic = peek(0, sizeof(uint32_t));
    const uint32_t value = magic ? hostUint32(magic) : 0;
    _pcapng = value == kPcapngMagic;
    _recordHeaderBytes = value == kModifiedPcapMagic || value == kModifiedPcapMagicSwapped ? kModifiedRecordHeaderBytes
                                                                                           : kClassicRecordHeaderBytes;
    return true;
}

void CaptureReader::close()
{
    if (_pcap)
        pcap_close(_pcap);
    _pcap = nullptr;
    _position = -1;
}

int64_t CaptureReader::streamPosition() const
{
    FILE* file = _pcap ? pcap_file(_pcap) : nullptr;
    return file ? ftello(file) : -1;
}

CaptureReader::RecordState CaptureReader::recordState(int64_t position, int64_t fileBytes) const
{
    const int64_t bytes = position < 0 ? 0 : recordBytes(position);
    if (bytes == 0)
        return RecordState::Incomplete;
    if (!plausibleRecordBytes(bytes))
        return RecordState::Damaged;
    return fileBytes - position >= bytes ? RecordState::Complete : RecordState::Incomplete;
}

CaptureReader::Next CaptureReader::next(const pcap_pkthdr*& header, const u_char*& data)
{
    pcap_pkthdr* recordHeader = nullptr;
    const int result = pcap_next_ex(_pcap, &recordHeader, &data);
    if (result == PCAP_ERROR_BREAK)
        return Next::End;
    if (result < 1)
        return Next::Error;
    header = recordHeader;
    // A pcapng block also holds what libpcap does not hand out.
    _position = _pcapng ? streamPosition() : _position + _recordHeaderBytes + recordHeader->caplen;
    return Next::Record;
}

QString CaptureReader::errorText() const
{
    return QString::fromLocal8Bit(pcap_geterr(_pcap));
}

// Header and data of the record at position, from its header; 0 while the
// header is not in the file yet.
int64_t CaptureReader::recordBytes(int64_t position) const
{
    if (_pcapng)
    {
        const uint8_t* blockHeader = peek(position, kBlockLengthOffset + sizeof(uint32_t));
        return blockHeader ? fileUint32(blockHeader + kBlockLengthOffset) : 0;
    }
    const uint8_t* recordHeader = peek(position, _recordHeaderBytes);
    return recordHeader ? _recordHeaderBytes + static_cast<int64_t>(fileUint32(recordHeader + kCaplenOffset)) : 0;
}

// libpcap refuses longer records as damage; a pcapng block is a whole number
// of 32-bit words of at least a header and a trailer.
bool CaptureReader::plausibleRecordBytes(int64_t bytes) const
{
    if (_pcapng)
        return bytes >= kMinBlockBytes && bytes % 4 == 0 && bytes <= kMaxBlockBytes;
    return bytes - _recordHeaderBytes <= kMaxCapturedBytes;
}

// n bytes of the file at position, read beside libpcap's buffered stream
// without moving it; null when the file does not hold them yet.
const uint8_t* CaptureReader::peek(int64_t position, size_t n) const
{
    const int64_t offset = position - _peekStart;
    if (offset >= 0 && static_cast<size_t>(offset) + n <= _peekBytes)
        return _peekBuffer.get() + offset;
    FILE* file = pcap_file(_pcap);
    if (!file)
        return nullptr;
    // Not cleared: only the bytes read are looked at.
    if (!_peekBuffer)
        _peekBuffer = std::make_unique_for_overwrite<uint8_t[]>(kPeekBytes);
    const ssize_t got = pread(fileno(file), _peekBuffer.get(), kPeekBytes, position);
    _peekBytes = got > 0 ? static_cast<size_t>(got) : 0;
    _peekStart = position;
    return _peekBytes >= n ? _peekBuffer.get() : nullptr;
}

uint32_t CaptureReader::fileUint32(const uint8_t* bytes) const
{
    const uint32_t value = hostUint32(bytes);
    return pcap_is_swapped(_pcap) ? __builtin_bswap32(value) : value;
}

} // namespace Pemtor
