/*
 * Walks a WAV file's chunks in file order, checks the format, then serves the sample bytes behind
 * the "data" header. The header steps run once, in the constructor, each starting where the one
 * before left the file position. Read and SetPos then keep _remaining in step with that position,
 * so moving the file from outside puts the count out of step.
 */
#include "media/fms_read_file.h"

#include <algorithm>
#include <cstring>

#include "esl/esl_exception.h"
#include "media/fms_wav_format.h"
#include "media/little_endian.h"

namespace {

constexpr uint32_t kFormatBodyBytes = 16;

struct ChunkHeader
{
    uint8_t id[4];
    uint32_t size;

    bool is(const char* name) const { return memcmp(id, name, 4) == 0; }
};

ChunkHeader readChunkHeader(FMS_IFile& file)
{
    uint8_t bytes[8];
    file.Read(bytes, sizeof bytes);
    ChunkHeader header;
    memcpy(header.id, bytes, 4);
    header.size = getLe32(bytes + 4);
    return header;
}

} // namespace

FMS_ReadFile::FMS_ReadFile(FMS_IFile& file, int conversion, bool growing) : _file(file), _growing(growing)
{
    checkRiffHeader();
    checkFormatChunk(conversion);
    findDataChunk();
}

// The RIFF size and the form type are not checked: a growing file's size is
// still 0.
void FMS_ReadFile::checkRiffHeader()
{
    if (!readChunkHeader(_file).is("RIFF"))
        throw ESL_Exception("wav-file RIFF header corrupted");
    uint8_t formType[4];
    _file.Read(formType, sizeof formType);
}

// The byte rate and block alignment, at body offsets 8 and 12, are read but not compared.
void FMS_ReadFile::checkFormatChunk(int conversion)
{
    const FMS_WavFormat wanted = FMS_WavFormat::ofConversion(conversion);
    const ChunkHeader header = readChunkHeader(_file);
    uint8_t body[kFormatBodyBytes];
    _file.Read(body, sizeof body);
    if (!header.is("fmt "))
        throw ESL_Exception("header id %d is wrong", static_cast<int>(getLe32(header.id)));
    const uint16_t tag = getLe16(body);
    const uint16_t channels = getLe16(body + 2);
    const uint32_t rate = getLe32(body + 4);
    const uint16_t bits = getLe16(body + 14);
    if (tag != wanted.nFormatTag)
        throw ESL_Exception("unable to use wav format tag %d", static_cast<int>(tag));
    if (rate != wanted.nSamplesPerSec)
        throw ESL_Exception("unable to use samples rate %d Hz", static_cast<int>(rate));
    if (channels != wanted.nChannels)
        throw ESL_Exception("unable to use stereo wav");
    if (bits != wanted.nBitsPerSample)
        throw ESL_Exception("unable to use %d bits per sample", static_cast<int>(bits));
    // Extra format bytes are skipped: a chunk of size 18 has 16 bytes read, so the position moves
    // on by 2.
    if (header.size > kFormatBodyBytes)
        _file.SetPos(_file.GetPos() + (header.size - kFormatBodyBytes));
}

void FMS_ReadFile::findDataChunk()
{
    for (;;)
    {
        // Without a data chunk the loop ends by exception, when a header read meets the end of the
        // file.
        const ChunkHeader header = readChunkHeader(_file);
        if (header.is("data"))
        {
            _dataSize = header.size;
            _remaining = header.size;
            _dataStart = _file.GetPos();
            return;
        }
        if (header.size > kMaxSkippedChunk)
            throw ESL_Exception("chunk size %u too long", header.size);
        _file.SetPos(_file.GetPos() + header.size);
    }
}

uint32_t FMS_ReadFile::Read(void* buffer, uint32_t n)
{
    // With 100 bytes left, a request for 160 is cut to 100, and the next one returns 0 instead of
    // throwing.
    if (!_growing)
        n = static_cast<uint32_t>(std::min<uint64_t>(n, _remaining));
    if (n == 0)
        return 0;
    _file.Read(buffer, n);
    // Stops at 0 because a growing reader may pass the size in the header.
    _remaining = _remaining > n ? _remaining - n : 0;
    return n;
}

// With a data size of 1000, position 1200 becomes 1000; a growing reader goes to 1200 itself.
// Either way 0 bytes remain.
void FMS_ReadFile::SetPos(uint64_t position)
{
    if (!_growing)
        position = std::min<uint64_t>(position, _dataSize);
    _file.SetPos(_dataStart + position);
    _remaining = _dataSize > position ? _dataSize - position : 0;
}

uint64_t FMS_ReadFile::GetPos()
{
    return _file.GetPos() - _dataStart;
}
