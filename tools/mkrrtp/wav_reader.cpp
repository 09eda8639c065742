/*
 * Loads the whole file into memory, then walks its RIFF chunks until it meets the audio data. The
 * format chunk is checked on the way and must come first, because the samples are returned as soon
 * as the data chunk is found. Every refusal goes through one helper that throws with the file's
 * name in front.
 */
#include "mkrrtp/wav_reader.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace {

constexpr size_t kRiffHeaderBytes = 12;
constexpr size_t kChunkHeaderBytes = 8;
constexpr size_t kFormatBytes = 16;

uint32_t le32(const uint8_t* p)
{
    // Low byte first: 40 1F 00 00 gives 0x1F40, which is 8000. The top byte is cast before
    // shifting because a value of 0x80 or more would not fit a signed int.
    return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24;
}
uint16_t le16(const uint8_t* p)
{
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}

// Being marked noreturn lets parse end in a call to it without returning a value.
[[noreturn]] void fail(const std::string& name, const std::string& what)
{
    throw std::runtime_error(name + ": " + what);
}

void checkFormat(const uint8_t* fmt, size_t size, const std::string& name)
{
    // Must come before the field reads, which reach up to byte 15 of the chunk.
    if (size < kFormatBytes)
        fail(name, "format chunk too short");
    if (le16(fmt) != 1)
        fail(name, "not PCM audio");
    if (le16(fmt + 2) != 1)
        fail(name, "not mono");
    if (le32(fmt + 4) != 8000)
        fail(name, "sample rate is not 8000 Hz");
    if (le16(fmt + 14) != 16)
        fail(name, "samples are not 16-bit");
}

} // namespace

std::vector<int16_t> WavReader::read(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        fail(path, "cannot open");
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad())
        fail(path, "read error");
    return parse(bytes, path);
}

std::vector<int16_t> WavReader::parse(const std::vector<uint8_t>& bytes, const std::string& name)
{
    // The size test comes first so that the comparisons stay inside the buffer.
    if (bytes.size() < kRiffHeaderBytes || std::memcmp(bytes.data(), "RIFF", 4) != 0 ||
        std::memcmp(bytes.data() + 8, "WAVE", 4) != 0)
    {
        fail(name, "not a RIFF WAVE file");
    }
    bool formatSeen = false;
    size_t pos = kRiffHeaderBytes;
    while (bytes.size() - pos >= kChunkHeaderBytes)
    {
        const uint8_t* chunk = bytes.data() + pos;
        const size_t available = bytes.size() - pos - kChunkHeaderBytes;
        const size_t declared = le32(chunk + 4);
        if (std::memcmp(chunk, "fmt ", 4) == 0)
        {
            // Unlike audio data, a cut-off format chunk is refused, since its fields could not all
            // be read.
            if (declared > available)
                fail(name, "format chunk runs past the end");
            checkFormat(chunk + kChunkHeaderBytes, declared, name);
            formatSeen = true;
        }
        else if (std::memcmp(chunk, "data", 4) == 0)
        {
            if (!formatSeen)
                fail(name, "data before format");
            // A writer that never finished leaves a size beyond the file: use what is there.
            const size_t count = std::min(declared, available) / 2;
            // Halving rounds down, so an odd last byte is dropped: 5 bytes give 2 samples.
            std::vector<int16_t> samples(count);
            for (size_t i = 0; i < count; ++i)
                samples[i] = static_cast<int16_t>(le16(chunk + kChunkHeaderBytes + 2 * i));
            return samples;
        }
        if (declared > available)
            break;
        pos += kChunkHeaderBytes + declared + (declared & 1);
    }
    // Reached only when no data chunk was found; one that is present but empty returns an empty
    // vector instead.
    fail(name, "no audio data");
}
