/*
 * Writes a WAV header with zero sizes, appends samples behind it, and goes back at the end to fill
 * in the sizes. _count carries the data length from Write and DiscardAfter to Finish, which the
 * destructor calls if nobody else did. Finish seeks to position 0, so the header must have been
 * written at the start of the file.
 */
#include "media/fms_write_file.h"

#include "esl/esl_assert.h"
#include "esl/esl_exception.h"
#include "esl/esl_os.h"
#include "media/fms_wav_format.h"
#include "media/little_endian.h"

namespace {

void writeChunkHeader(FMS_IFile& file, const char* id, uint32_t size)
{
    uint8_t header[8] = {static_cast<uint8_t>(id[0]), static_cast<uint8_t>(id[1]), static_cast<uint8_t>(id[2]),
                         static_cast<uint8_t>(id[3])};
    putLe32(header + 4, size);
    file.Write(header, sizeof header);
}

void writeFormatChunk(FMS_IFile& file, const FMS_WavFormat& format)
{
    writeChunkHeader(file, "fmt ", 16);
    uint8_t body[16];
    putLe16(body, format.nFormatTag);
    putLe16(body + 2, format.nChannels);
    putLe32(body + 4, format.nSamplesPerSec);
    putLe32(body + 8, format.nAvgBytesPerSec);
    putLe16(body + 12, format.nBlockAlign);
    putLe16(body + 14, format.nBitsPerSample);
    file.Write(body, sizeof body);
}

} // namespace

FMS_WriteFile::FMS_WriteFile(FMS_IFile& file, int conversion) : _file(file)
{
    writeChunkHeader(_file, "RIFF", 0);
    _file.Write("WAVE", 4);
    writeFormatChunk(_file, FMS_WavFormat::ofConversion(conversion));
    // Remembered for Finish; it is 36 when the file began at 0: 8 + 4 + 8 + 16 bytes.
    _dataHeaderPos = _file.GetPos();
    writeChunkHeader(_file, "data", 0);
}

FMS_WriteFile::~FMS_WriteFile()
{
    if (_finished)
        return;
    try
    {
        Finish();
    }
    catch (const ESL_Exception& e)
    {
        ESL_OS::warn("FMS_WriteFile: WAV sizes not written: %s\n", e.message());
    }
}

void FMS_WriteFile::Write(const void* samples, uint32_t n)
{
    ESL_ASSERT(!_finished);
    // The sum is 64-bit, so a large n cannot wrap past the check.
    if (_count + n > kMaxDataBytes)
        throw ESL_Exception("wav-file would pass %u bytes", static_cast<unsigned>(UINT32_MAX));
    _file.Write(samples, n);
    _count += n;
}

// The file position stays where it was, so a later Write lands behind the discarded bytes unless
// the owner moves it.
void FMS_WriteFile::DiscardAfter(uint64_t count)
{
    ESL_ASSERT(!_finished && count <= _count);
    _count = count;
}

void FMS_WriteFile::Finish()
{
    ESL_ASSERT(!_finished);
    // Marked first: a failed finish is not retried by the destructor.
    _finished = true;
    // Samples go out before the sizes that describe them.
    _file.Flush();
    _file.SetPos(0);
    // The 36 counts "WAVE" (4), the fmt chunk (24) and the data header (8): 320 sample bytes give
    // 356.
    writeChunkHeader(_file, "RIFF", static_cast<uint32_t>(_count + 36));
    _file.Flush();
    _file.SetPos(_dataHeaderPos);
    writeChunkHeader(_file, "data", static_cast<uint32_t>(_count));
    _file.Flush();
}
