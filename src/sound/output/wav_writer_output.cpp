/*
 * Converts mixed float blocks to 16-bit PCM and appends them to a WAV file. open() writes a header
 * with a data size of zero, write() appends samples and counts them in _dataBytes, and close()
 * rewrites the header with the final count. timeUntilReady() tells the caller when the next block
 * is due, based on the pacer that open() starts and write() advances.
 */
#include "sound/output/wav_writer_output.h"

#include <cmath>
#include <vector>

namespace SoundOutput {

namespace {

const uint32_t wav_header_bytes = 44;
// The data size field is 32 bits; the file stops growing at that size.
const uint64_t max_data_bytes = 0xFFFFFFFFULL - wav_header_bytes;

void putLittleEndian(std::vector<uint8_t>& out, uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

void putText(std::vector<uint8_t>& out, const char* text)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<uint8_t>(text[i]));
}

// Clamps after scaling, because 1.0 becomes 32768, one more than fits, and is stored as 32767;
// -1.0 fits exactly as -32768.
int16_t toPcm16(float sample)
{
    const long value = std::lrint(sample * 32768.0f);
    return static_cast<int16_t>(value > 32767 ? 32767 : (value < -32768 ? -32768 : value));
}

} // namespace

WavWriterOutput::WavWriterOutput(const std::string& path, MixFormat format, Pacing pacing)
    : _path(path), _format(format), _pacing(pacing)
{}

WavWriterOutput::~WavWriterOutput()
{
    close();
}

int WavWriterOutput::driverCount()
{
    return 1;
}

std::string WavWriterOutput::driverName(int index)
{
    return index == 0 ? "WAV writer" : std::string();
}

Result WavWriterOutput::open(int driver, const BufferSettings&, MixFormat* format)
{
    if (driver != 0)
        return err_no_driver;
    if (_format.rate <= 0 || _format.channels <= 0)
        return err_invalid_param;
    // Completes a file still open from an earlier open() before fopen() empties the same path.
    close();
    _file = std::fopen(_path.c_str(), "wb");
    if (!_file)
        return err_file;
    // Reset before the header is written, since close() on the failure path puts this count into
    // the header.
    _dataBytes = 0;
    if (!writeHeader(0))
    {
        close();
        return err_file;
    }
    *format = _format;
    _pacer.start(_format.rate);
    return ok;
}

std::chrono::nanoseconds WavWriterOutput::timeUntilReady(bool lastBlockAudible)
{
    if (_pacing == Pacing::as_fast_as_possible && lastBlockAudible)
    {
        // Silence that follows is timed from now, not from the file's start.
        _pacer.start(_format.rate);
        return std::chrono::nanoseconds(0);
    }
    return _pacer.timeUntilDue();
}

Result WavWriterOutput::write(const float* samples, unsigned frames)
{
    // The block counts as elapsed time even if storing it fails below, so the pacing does not
    // depend on the file.
    _pacer.advance(frames);
    if (!_file)
        return err_file;
    const size_t count = static_cast<size_t>(frames) * _format.channels;
    // A block that would pass the limit is refused whole, so the count still fits the 32-bit size
    // field.
    if (_dataBytes + count * 2 > max_data_bytes)
        return err_file;
    std::vector<uint8_t> bytes;
    bytes.reserve(count * 2);
    for (size_t i = 0; i < count; ++i)
        putLittleEndian(bytes, static_cast<uint16_t>(toPcm16(samples[i])), 2);
    if (std::fwrite(bytes.data(), 1, bytes.size(), _file) != bytes.size())
        return err_file;
    _dataBytes += bytes.size();
    return ok;
}

void WavWriterOutput::close()
{
    if (!_file)
        return;
    writeHeader(static_cast<uint32_t>(_dataBytes));
    std::fclose(_file);
    _file = nullptr;
}

// Rewrites the 44 bytes at the start, then returns to the end so that the next write() appends
// instead of overwriting samples.
bool WavWriterOutput::writeHeader(uint32_t dataBytes)
{
    const uint32_t blockAlign = 2 * _format.channels;
    std::vector<uint8_t> header;
    putText(header, "RIFF");
    // The RIFF size leaves out its own tag and size field, 8 bytes: 1000 data bytes give 1036.
    putLittleEndian(header, dataBytes + wav_header_bytes - 8, 4);
    putText(header, "WAVE");
    putText(header, "fmt ");
    putLittleEndian(header, 16, 4);
    putLittleEndian(header, 1, 2);
    putLittleEndian(header, _format.channels, 2);
    putLittleEndian(header, _format.rate, 4);
    putLittleEndian(header, _format.rate * blockAlign, 4);
    putLittleEndian(header, blockAlign, 2);
    putLittleEndian(header, 16, 2);
    putText(header, "data");
    putLittleEndian(header, dataBytes, 4);
    if (std::fseek(_file, 0, SEEK_SET) != 0)
        return false;
    const bool written = std::fwrite(header.data(), 1, header.size(), _file) == header.size();
    return std::fseek(_file, 0, SEEK_END) == 0 && written;
}

} // namespace SoundOutput
