// Reads arbitrary bytes as a WAV file: the header walk must either accept
// them or throw ESL_Exception, and reads and seeks of an accepted file must
// stay within its bytes. The first byte picks the conversion and the mode.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "esl/esl_exception.h"
#include "fakes/memory_fms_file.h"
#include "media/fms_read_file.h"

namespace {

constexpr uint32_t kChunk = 4096;

void readAll(FMS_ReadFile& reader, uint64_t fileSize)
{
    uint8_t buffer[kChunk];
    // A growing reader is not cut to the data size: stop at the file's end.
    for (uint64_t total = 0; total <= fileSize; total += kChunk)
        if (reader.Read(buffer, kChunk) == 0)
            return;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const int conversion = data[0] & 1 ? 2 : 0;
    const bool growing = data[0] & 2;
    MemoryFmsFile file(std::vector<uint8_t>(data + 1, data + size));
    try
    {
        FMS_ReadFile reader(file, conversion, growing);
        readAll(reader, size);
        reader.SetPos(data[0] * 37u);
        readAll(reader, size);
    }
    catch (const ESL_Exception&)
    {}
    return 0;
}
