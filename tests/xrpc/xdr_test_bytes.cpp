/*
 * Turns hex text and values into byte vectors and back into values, so that tests can compare
 * whole wire forms. Encoding and decoding each run the given coder over a fresh memory stream, so
 * no state passes between calls.
 */
#include "xdr_test_bytes.h"

#include <cctype>

#include "xrpc/xrpc_memory_stream_input.h"
#include "xrpc/xrpc_memory_stream_output.h"
#include "xrpc/xrpc_types.h"

Bytes hex(const std::string& text)
{
    Bytes bytes;
    std::string digits;
    for (char c : text)
        if (std::isxdigit(static_cast<unsigned char>(c)))
            digits += c;
    // Digits are taken in pairs, and an odd last one is dropped: "123" gives the single byte 12.
    for (size_t i = 0; i + 1 < digits.size(); i += 2)
        bytes.push_back(static_cast<unsigned char>(std::stoul(digits.substr(i, 2), nullptr, 16)));
    return bytes;
}

Bytes fragment(ESL_UINT32 marker, const Bytes& data)
{
    Bytes bytes(4);
    xdr_store_be32(bytes.data(), marker);
    bytes.insert(bytes.end(), data.begin(), data.end());
    return bytes;
}

Bytes concat(const std::vector<Bytes>& parts)
{
    Bytes bytes;
    for (const Bytes& part : parts)
        bytes.insert(bytes.end(), part.begin(), part.end());
    return bytes;
}

Bytes encode(XDR_Proc coder, void* value)
{
    Bytes buffer(1 << 20);
    XRPC_Memory_Stream_Output out(buffer.data(), buffer.data() + buffer.size());
    coder(out.output_coder(), value);
    // Cuts the 1 MiB buffer to what was written, so that comparisons see no trailing zeros.
    buffer.resize(out.used());
    return buffer;
}

size_t decode(const Bytes& bytes, XDR_Proc coder, void* value)
{
    XRPC_Memory_Stream_Input in(bytes.data(), bytes.data() + bytes.size());
    coder(in.input_coder(), value);
    return in.used();
}
