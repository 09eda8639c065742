/*
 * Lets a plain value be coded through a function pointer by forwarding free functions to the
 * stream's virtual operations. The void* forms cast without any check, so the pointer must really
 * address the type the function codes; the typed forms skip the cast.
 */
#include "xrpc/xdr_stream.h"

void XDR_void(XDR_Stream*, void*) {}

void XDR_bool(XDR_Stream* stream, void* value)
{
    stream->XDR_bool(static_cast<bool*>(value));
}

void XDR_bool(XDR_Stream* stream, bool* value)
{
    stream->XDR_bool(value);
}

void XDR_int32(XDR_Stream* stream, void* value)
{
    stream->XDR_int32(static_cast<ESL_INT32*>(value));
}

void XDR_int32(XDR_Stream* stream, ESL_INT32* value)
{
    stream->XDR_int32(value);
}

void XDR_u_int32(XDR_Stream* stream, void* value)
{
    stream->XDR_u_int32(static_cast<ESL_UINT32*>(value));
}

void XDR_u_int32(XDR_Stream* stream, ESL_UINT32* value)
{
    stream->XDR_u_int32(value);
}

void XDR_hyper(XDR_Stream* stream, void* value)
{
    stream->XDR_hyper(static_cast<ESL_INT64*>(value));
}

void XDR_hyper(XDR_Stream* stream, ESL_INT64* value)
{
    stream->XDR_hyper(value);
}

// The maximum is the largest 32-bit length, so that test cannot refuse a text; the decoder's
// record and block limits still apply.
void XDR_wrapstring(XDR_Stream* stream, void* value)
{
    stream->XDR_string(static_cast<char**>(value), 0xFFFFFFFFu);
}

void XDR_wrapstring(XDR_Stream* stream, char** value)
{
    stream->XDR_string(value, 0xFFFFFFFFu);
}
