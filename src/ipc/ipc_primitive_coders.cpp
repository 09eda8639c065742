/*
 * Gives the stream's member coders a free-standing void* form by casting each value to its
 * fixed-width type, and adds coders for secret fields. What happens to the value depends on the
 * stream object passed in. The secret coders ask IPC_is_free_pass first and then hand the field to
 * the stream in either case.
 */
#include "ipc/ipc_primitive_coders.h"

#include <cstring>

#include "xrpc/xdr_stream_free.h"
#include "xrpc/xrpc_wipe.h"

void XDR_char(XDR_Stream* stream, void* value)
{
    stream->XDR_char(static_cast<ESL_INT8*>(value));
}

void XDR_u_char(XDR_Stream* stream, void* value)
{
    stream->XDR_u_char(static_cast<ESL_UINT8*>(value));
}

void XDR_short(XDR_Stream* stream, void* value)
{
    stream->XDR_short(static_cast<ESL_INT16*>(value));
}

void XDR_u_short(XDR_Stream* stream, void* value)
{
    stream->XDR_u_short(static_cast<ESL_UINT16*>(value));
}

void XDR_u_hyper(XDR_Stream* stream, void* value)
{
    stream->XDR_u_hyper(static_cast<ESL_UINT64*>(value));
}

void XDR_float(XDR_Stream* stream, float* value)
{
    static_assert(sizeof(float) == sizeof(ESL_INT32), "float is the 32-bit IEEE single");
    ESL_INT32 bits;
    // memcpy moves the bits because reading a float through an ESL_INT32 pointer breaks the
    // aliasing rules; 1.0f becomes 0x3F800000.
    std::memcpy(&bits, value, sizeof bits);
    stream->XDR_int32(&bits);
    std::memcpy(value, &bits, sizeof bits);
}

void XDR_float(XDR_Stream* stream, void* value)
{
    XDR_float(stream, static_cast<float*>(value));
}

bool IPC_is_free_pass(const XDR_Stream* stream)
{
    return dynamic_cast<const XDR_StreamFree*>(stream) != nullptr;
}

void IPC_xdr_secret_string(XDR_Stream* stream, char** text, ESL_UINT32 maximum)
{
    // The wipe has to precede XDR_string, which releases the text in a free pass.
    if (*text && IPC_is_free_pass(stream))
        xrpc_wipe(*text, std::strlen(*text));
    stream->XDR_string(text, maximum);
}

void IPC_xdr_secret_bytes(XDR_Stream* stream, IPC_Bytes* bytes, ESL_UINT32 maximum)
{
    if (bytes->data && IPC_is_free_pass(stream))
        xrpc_wipe(bytes->data, bytes->length);
    stream->XDR_bytes(&bytes->data, &bytes->length, maximum);
}
