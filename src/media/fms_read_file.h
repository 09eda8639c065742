// Reads the samples of a RIFF/WAVE file of one of the two fixed formats
// through an FMS_IFile, also while another object is still writing it.
#pragma once

#include <cstdint>

#include "media/fms_ifile.h"

class FMS_ReadFile
{
public:
    // Sizes above this are taken for damage, not for a chunk to skip.
    static constexpr uint32_t kMaxSkippedChunk = 1024;

    // Walks the headers up to the "data" chunk and checks the format against
    // the conversion's; throws on any mismatch. A growing file's sizes are
    // still 0, so reads and seeks of a growing reader are not cut to them.
    FMS_ReadFile(FMS_IFile& file, int conversion, bool growing);
    FMS_ReadFile(const FMS_ReadFile&) = delete;
    FMS_ReadFile& operator=(const FMS_ReadFile&) = delete;

    // Reads n bytes, or only the bytes remaining when not growing; returns the
    // number read. Throws when the file holds fewer.
    uint32_t Read(void* buffer, uint32_t n);
    // position counts data bytes; a non-growing reader stops at the data end.
    void SetPos(uint64_t position);
    uint64_t GetPos();

    uint32_t DataSize() const { return _dataSize; }
    uint64_t Remaining() const { return _remaining; }
    bool IsGrowing() const { return _growing; }

private:
    void checkRiffHeader();
    void checkFormatChunk(int conversion);
    void findDataChunk();

    FMS_IFile& _file;
    bool _growing;
    uint32_t _dataSize = 0;
    uint64_t _remaining = 0;
    uint64_t _dataStart = 0;
};
