// A file on disk as an FMS_IFile, opened either read-only or write-only
// (emptied, or created readable by its owner only); the WAV writer and reader
// work through it.
#pragma once

#include <cstdio>

#include "media/fms_ifile.h"

class FMS_File : public FMS_IFile
{
public:
    // path is in the local 8-bit encoding; throws "can not open file %s".
    FMS_File(const char* path, bool forReading);
    ~FMS_File() override;
    FMS_File(const FMS_File&) = delete;
    FMS_File& operator=(const FMS_File&) = delete;

    void Read(void* buffer, uint32_t n) override;
    void Write(const void* data, uint32_t n) override;
    void Flush() override;
    void SetPos(uint64_t position) override;
    uint64_t GetPos() override;
    // Flushes, then cuts the file to size bytes; throws "writing error".
    void Truncate(uint64_t size);

private:
    FILE* _file;
    // Kept here: asking the stream costs a system call, and the WAV writer
    // asks after every frame.
    uint64_t _pos = 0;
};
