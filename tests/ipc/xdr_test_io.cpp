#include "xdr_test_io.h"

#include "xrpc/xrpc_memory_stream_input.h"
#include "xrpc/xrpc_memory_stream_output.h"

Bytes xdr_encode(void* value, XDR_Proc coder, size_t capacity)
{
    // One scratch area reused across calls: zero-filling a fresh megabyte for
    // each of hundreds of types is what made the round trips slow.
    static Bytes scratch;
    if (scratch.size() < capacity)
        scratch.resize(capacity);
    XRPC_Memory_Stream_Output out(scratch.data(), scratch.data() + capacity);
    coder(out.output_coder(), value);
    return Bytes(scratch.begin(), scratch.begin() + static_cast<std::ptrdiff_t>(out.used()));
}

size_t xdr_decode(const Bytes& bytes, void* value, XDR_Proc coder)
{
    XRPC_Memory_Stream_Input in(bytes.data(), bytes.data() + bytes.size());
    coder(in.input_coder(), value);
    return in.used();
}

Bytes words(std::initializer_list<ESL_UINT32> values)
{
    Bytes bytes;
    for (ESL_UINT32 v : values)
        bytes.insert(bytes.end(), {static_cast<unsigned char>(v >> 24), static_cast<unsigned char>(v >> 16),
                                   static_cast<unsigned char>(v >> 8), static_cast<unsigned char>(v)});
    return bytes;
}

Bytes operator+(Bytes a, const Bytes& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}
