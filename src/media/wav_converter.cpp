/*
 * Streams a WAV file's samples through a per-block conversion into a new file of the other format.
 * The two public functions only choose the format codes and the conversion; convert sets up reader
 * and writer, and copyBlocks runs the loop. The callback sees init, then progress after each
 * written block, then done, whose answer is not used.
 */
#include "media/wav_converter.h"

#include <cstdint>

#include "media/fms_file.h"
#include "media/fms_read_file.h"
#include "media/fms_wav_format.h"
#include "media/fms_write_file.h"
#include "media/little_endian.h"
#include "media/ulaw_sample.h"

namespace {

constexpr uint32_t kBlockBytes = 1024;

// Converts n source bytes into out and returns the number of bytes made.
using BlockConversion = uint32_t (*)(const uint8_t* in, uint32_t n, uint8_t* out);

uint32_t pcmToUlaw(const uint8_t* in, uint32_t n, uint8_t* out)
{
    // Two bytes make one sample, so 1024 bytes become 512; an odd last byte is dropped.
    const uint32_t samples = n / 2;
    for (uint32_t i = 0; i < samples; ++i)
        out[i] = ulawEncodeSample(static_cast<int16_t>(getLe16(in + 2 * i)));
    return samples;
}

uint32_t ulawToPcm(const uint8_t* in, uint32_t n, uint8_t* out)
{
    for (uint32_t i = 0; i < n; ++i)
        putLe16(out + 2 * i, static_cast<uint16_t>(ulawDecodeSample(in[i])));
    return 2 * n;
}

bool copyBlocks(FMS_ReadFile& reader, FMS_WriteFile& writer, BlockConversion convert, Quib::IProgressCallback* progress)
{
    const uint64_t total = reader.DataSize();
    uint8_t in[kBlockBytes];
    // Sized for the growing direction: mu-law to linear makes two bytes from each one.
    uint8_t out[2 * kBlockBytes];
    while (reader.Remaining() > 0)
    {
        const uint32_t n = reader.Read(in, kBlockBytes);
        writer.Write(out, convert(in, n, out));
        // Progress is reported after the write, so a stop keeps the block just converted. With
        // 4096 bytes in total and 3072 remaining it reports 25.
        if (progress && !progress->progress(static_cast<int>((total - reader.Remaining()) * 100 / total)))
            return false;
    }
    return true;
}

bool convert(const char* sourcePath, int sourceConversion, const char* destinationPath, int destinationConversion,
             BlockConversion blockConversion, Quib::IProgressCallback* progress)
{
    FMS_File source(sourcePath, true);
    FMS_ReadFile reader(source, sourceConversion, false);
    FMS_File destination(destinationPath, false);
    FMS_WriteFile writer(destination, destinationConversion);
    // A refusal from init skips the copy, yet done(false) and Finish still follow.
    bool result = !progress || progress->init();
    if (result)
        result = copyBlocks(reader, writer, blockConversion, progress);
    if (progress)
        progress->done(result);
    // Finish runs after a stop as well, so that the part already converted is left as a valid WAV
    // file.
    writer.Finish();
    return result;
}

} // namespace

bool convertPcmWavToUlaw(const char* sourcePath, const char* destinationPath, Quib::IProgressCallback* progress)
{
    return convert(sourcePath, FMS_WavFormat::kConversionPcm16, destinationPath, FMS_WavFormat::kConversionMuLaw,
                   pcmToUlaw, progress);
}

bool convertUlawWavToPcm(const char* sourcePath, const char* destinationPath, Quib::IProgressCallback* progress)
{
    return convert(sourcePath, FMS_WavFormat::kConversionMuLaw, destinationPath, FMS_WavFormat::kConversionPcm16,
                   ulawToPcm, progress);
}
