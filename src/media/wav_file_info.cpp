/*
 * Answers two questions about a WAV file by opening it anew for each call. Its length goes through
 * the file reader and comes out as bytes or as milliseconds. Its format is read straight from the
 * raw header, field by field, and compared with a wanted one.
 */
#include "media/wav_file_info.h"

#include <cstring>

#include "media/fms_file.h"
#include "media/fms_read_file.h"
#include "media/little_endian.h"

uint32_t wavDataSize(const char* path)
{
    FMS_File file(path, true);
    return FMS_ReadFile(file, FMS_WavFormat::kConversionMuLaw, false).DataSize();
}

uint32_t wavDurationMs(const char* path)
{
    // Eight bytes make one millisecond at 8000 one-byte samples a second; 16015 bytes give 2001,
    // the rest being dropped.
    return wavDataSize(path) / 8;
}

int compareWavFormat(const char* path, const FMS_WavFormat& format)
{
    FMS_File file(path, true);
    // "RIFF", size, "WAVE", then the fmt chunk header and its 16-byte body.
    uint8_t header[12 + 8 + 16];
    file.Read(header, sizeof header);
    if (memcmp(header, "RIFF", 4) != 0 || memcmp(header + 12, "fmt ", 4) != 0)
        return kWavNotRiffFmt;
    // The fmt body starts at 20: 12 bytes of RIFF header, then the 8-byte chunk header. Within it
    // the tag is at 0, channels at 2, rate at 4 and bits at 14.
    const uint8_t* body = header + 20;
    // Differences add up: a wrong rate and wrong channels give 8 | 16 = 24.
    int result = 0;
    if (getLe16(body) != format.nFormatTag)
        result |= kWavFormatTagDiffers;
    if (getLe32(body + 4) != format.nSamplesPerSec)
        result |= kWavSampleRateDiffers;
    if (getLe16(body + 2) != format.nChannels)
        result |= kWavChannelsDiffer;
    if (getLe16(body + 14) != format.nBitsPerSample)
        result |= kWavBitsDiffer;
    return result;
}
