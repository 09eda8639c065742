/*
 * Walks the chunks of a RIFF/WAVE file up to the samples and notes their format, offset and size.
 * WavFileLayout::read() passes "fmt " to readFormatChunk(), skips unknown chunks and stops at
 * "data", which must come after "fmt ". Each step leaves the file position on the next chunk
 * header, which the loop relies on.
 */
#include "sound/output/wav_file_layout.h"

#include <cstring>

namespace SoundOutput {

namespace {

const uint16_t pcm_format_tag = 1;
const int max_channels = 8;

// Starts from the last byte, so 44 AC 00 00 gives 0xAC44 = 44100 on a host of either byte order.
uint32_t littleEndian(const uint8_t* p, int bytes)
{
    uint32_t value = 0;
    for (int i = bytes - 1; i >= 0; --i)
        value = (value << 8) | p[i];
    return value;
}

bool readBytes(FILE* file, uint8_t* buffer, size_t size)
{
    return std::fread(buffer, 1, size, file) == size;
}

Result readFormatChunk(FILE* file, uint32_t size, WavFileLayout* layout)
{
    uint8_t chunk[16];
    if (size < sizeof chunk || !readBytes(file, chunk, sizeof chunk))
        return err_file;
    if (littleEndian(chunk, 2) != pcm_format_tag)
        return err_format;
    // Bytes 8 to 13, the byte rate and block align, are not used; frameBytes() derives the frame
    // size from channels and bits.
    layout->channels = static_cast<int>(littleEndian(chunk + 2, 2));
    layout->frequency = static_cast<int>(littleEndian(chunk + 4, 4));
    layout->bits = static_cast<int>(littleEndian(chunk + 14, 2));
    if (layout->channels < 1 || layout->channels > max_channels || layout->frequency <= 0 ||
        (layout->bits != 8 && layout->bits != 16))
        return err_format;
    // Chunks are padded to an even size.
    const long rest = static_cast<long>(size - sizeof chunk) + (size & 1);
    // An 18-byte chunk leaves 2 bytes to skip, a 17-byte one 1 plus 1 of padding.
    return std::fseek(file, rest, SEEK_CUR) == 0 ? ok : err_file;
}

} // namespace

Result WavFileLayout::read(FILE* file, WavFileLayout* layout)
{
    uint8_t riff[12];
    if (!readBytes(file, riff, sizeof riff))
        return err_file;
    if (std::memcmp(riff, "RIFF", 4) != 0 || std::memcmp(riff + 8, "WAVE", 4) != 0)
        return err_format;
    bool haveFormat = false;
    for (;;)
    {
        uint8_t header[8];
        if (!readBytes(file, header, sizeof header))
            return err_file;
        const uint32_t size = littleEndian(header + 4, 4);
        if (std::memcmp(header, "fmt ", 4) == 0)
        {
            const Result result = readFormatChunk(file, size, layout);
            if (result != ok)
                return result;
            haveFormat = true;
        }
        else if (std::memcmp(header, "data", 4) == 0)
        {
            if (!haveFormat)
                return err_format;
            layout->dataOffset = std::ftell(file);
            layout->dataBytes = size;
            return layout->dataOffset >= 0 ? ok : err_file;
        }
        else if (std::fseek(file, static_cast<long>(size) + (size & 1), SEEK_CUR) != 0)
            return err_file;
    }
}

} // namespace SoundOutput
