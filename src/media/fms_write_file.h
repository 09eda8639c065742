// Writes a RIFF/WAVE file of one of the two fixed formats through an
// FMS_IFile: the header at construction, samples as they come, the final
// sizes at Finish.
#pragma once

#include <cstdint>

#include "media/fms_ifile.h"

class FMS_WriteFile
{
public:
    // The RIFF size field is 32 bits and counts the 36 header bytes after it.
    static constexpr uint64_t kMaxDataBytes = UINT32_MAX - 36;
    static constexpr uint64_t kChunkHeaderBytes = 8;

    // Writes the 44-byte header with zero sizes; throws on a write failure or
    // an unknown conversion (then the first 12 header bytes are in the file).
    FMS_WriteFile(FMS_IFile& file, int conversion);
    // Finishes a file that was not finished yet; a failure here is swallowed
    // (with a warning) because a destructor must not throw: call Finish.
    ~FMS_WriteFile();
    FMS_WriteFile(const FMS_WriteFile&) = delete;
    FMS_WriteFile& operator=(const FMS_WriteFile&) = delete;

    // Appends n sample bytes. Throws, writing nothing, when the file would
    // pass the RIFF size limit; the count grows only after a successful write.
    void Write(const void* samples, uint32_t n);
    // Forgets the sample bytes after the first count (no more than Count()):
    // Finish then writes the sizes of what is kept; cutting the bytes off the
    // file is the file owner's part.
    void DiscardAfter(uint64_t count);
    // Writes the final RIFF and data sizes; the file position is left after
    // the data header. Throws on a write failure; done once.
    void Finish();

    uint64_t Count() const { return _count; }
    // Where the sample bytes begin in the file.
    uint64_t DataStart() const { return _dataHeaderPos + kChunkHeaderBytes; }
    bool IsFinished() const { return _finished; }

private:
    FMS_IFile& _file;
    uint64_t _count = 0;
    uint64_t _dataHeaderPos = 0;
    bool _finished = false;
};
