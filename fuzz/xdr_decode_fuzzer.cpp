// Decodes arbitrary bytes as a record holding strings, fixed strings, byte
// blocks and nested arrays. Whatever decodes must encode again without
// growing, and that encoding must be a fixed point of decode -> encode;
// whatever fails must free cleanly.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "esl/esl_exception.h"
#include "xdr_sample_record.h"
#include "xrpc/xdr_stream_free.h"
#include "xrpc/xrpc_memory_stream_input.h"
#include "xrpc/xrpc_memory_stream_output.h"

namespace {

// Decodes into a zeroed record; false (record freed) when the bytes do not decode.
bool decode(const unsigned char* data, size_t size, Sample_Record* record, size_t* used)
{
    std::memset(record, 0, sizeof *record);
    XRPC_Memory_Stream_Input in(data, data + size);
    try
    {
        XDR_Sample_Record(in.input_coder(), record);
    }
    catch (const XRPC_XDR_Error&)
    {
        XDR_Free(record, XDR_Sample_Record);
        return false;
    }
    *used = in.used();
    return true;
}

// Encodes into exactly capacity bytes: running out of room is a finding.
std::vector<unsigned char> encode(Sample_Record* record, size_t capacity)
{
    std::vector<unsigned char> buffer(capacity);
    XRPC_Memory_Stream_Output out(buffer.data(), buffer.data() + buffer.size());
    XDR_Sample_Record(out.output_coder(), record);
    buffer.resize(out.used());
    return buffer;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Sample_Record first;
    size_t used = 0;
    if (!decode(data, size, &first, &used))
        return 0;
    // Bools, padding and texts with embedded zero bytes only ever shrink.
    const std::vector<unsigned char> once = encode(&first, used);
    XDR_Free(&first, XDR_Sample_Record);

    Sample_Record second;
    size_t used_again = 0;
    if (!decode(once.data(), once.size(), &second, &used_again) || used_again != once.size())
        __builtin_trap();
    const std::vector<unsigned char> twice = encode(&second, once.size());
    XDR_Free(&second, XDR_Sample_Record);
    if (twice != once)
        __builtin_trap();
    return 0;
}
