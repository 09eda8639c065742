// An FMS_IFile in memory for WAV tests: it keeps every byte (or only counts
// them, for files too large to hold) and can be told to fail its writes.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "esl/esl_exception.h"
#include "media/fms_ifile.h"

class MemoryFmsFile : public FMS_IFile
{
public:
    explicit MemoryFmsFile(std::vector<uint8_t> bytes = {}) : bytes(std::move(bytes)) {}

    void Read(void* buffer, uint32_t n) override
    {
        if (pos + n > bytes.size())
            throw ESL_Exception("cannot read %u bytes", n);
        memcpy(buffer, bytes.data() + pos, n);
        pos += n;
    }
    void Write(const void* data, uint32_t n) override
    {
        if (failWrites)
            throw ESL_Exception("writing error");
        if (!keepBytes)
        {
            pos += n;
            return;
        }
        if (bytes.size() < pos + n)
            bytes.resize(pos + n);
        memcpy(bytes.data() + pos, data, n);
        pos += n;
    }
    void Flush() override
    {
        if (failWrites)
            throw ESL_Exception("writing error");
    }
    void SetPos(uint64_t position) override { pos = position; }
    uint64_t GetPos() override { return pos; }

    uint32_t le32At(size_t offset) const
    {
        return bytes[offset] | bytes[offset + 1] << 8 | bytes[offset + 2] << 16 |
               static_cast<uint32_t>(bytes[offset + 3]) << 24;
    }

    std::vector<uint8_t> bytes;
    uint64_t pos = 0;
    bool keepBytes = true;
    bool failWrites = false;
};
