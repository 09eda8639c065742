// The byte file under the WAV reader and writer; every failure is thrown as
// ESL_Exception, so a caller never has to test a result.
#pragma once

#include <cstdint>

class FMS_IFile
{
public:
    virtual ~FMS_IFile() = default;

    // Reads exactly n bytes.
    virtual void Read(void* buffer, uint32_t n) = 0;
    // Writes exactly n bytes.
    virtual void Write(const void* data, uint32_t n) = 0;
    // Hands buffered bytes to the system, so a reader of the same file sees them.
    virtual void Flush() = 0;
    virtual void SetPos(uint64_t position) = 0;
    virtual uint64_t GetPos() = 0;
};
