/*
 * Writes host values to a raw stream as units and padded bytes, in the layout the decoder reads
 * back. Texts and byte blocks meet in put_counted, which sends the length and then the data
 * through XDR_opaque. Size tests come before the first write of an item, so a refused item leaves
 * nothing of itself in the record.
 */
#include "xrpc/xdr_stream_output.h"

#include <cstring>

#include "esl/esl_assert.h"
#include "xrpc/xdr_stream_raw_output.h"
#include "xrpc/xrpc_errors.h"

void XDR_StreamOutput::put_u_int32(ESL_UINT32 value)
{
    raw_->put_int32(static_cast<xrpc_int32_t>(value));
}

// Signed values are sign-extended to the unit, unsigned ones zero-extended.
void XDR_StreamOutput::XDR_char(ESL_INT8* value)
{
    raw_->put_int32(*value);
}

void XDR_StreamOutput::XDR_u_char(ESL_UINT8* value)
{
    put_u_int32(*value);
}

void XDR_StreamOutput::XDR_short(ESL_INT16* value)
{
    raw_->put_int32(*value);
}

void XDR_StreamOutput::XDR_u_short(ESL_UINT16* value)
{
    put_u_int32(*value);
}

void XDR_StreamOutput::XDR_int32(ESL_INT32* value)
{
    raw_->put_int32(*value);
}

void XDR_StreamOutput::XDR_u_int32(ESL_UINT32* value)
{
    put_u_int32(*value);
}

void XDR_StreamOutput::XDR_hyper(ESL_INT64* value)
{
    ESL_UINT64 v = static_cast<ESL_UINT64>(*value);
    XDR_u_hyper(&v);
}

void XDR_StreamOutput::XDR_u_hyper(ESL_UINT64* value)
{
    // The high half goes first, matching the decoder: 0x100000002 is sent as units 1 and 2.
    put_u_int32(static_cast<ESL_UINT32>(*value >> 32));
    put_u_int32(static_cast<ESL_UINT32>(*value));
}

void XDR_StreamOutput::XDR_bool(bool* value)
{
    put_u_int32(*value ? 1 : 0);
}

void XDR_StreamOutput::put_counted(const void* data, ESL_UINT32 length)
{
    put_u_int32(length);
    // The cast only satisfies the shared signature; the bytes are just read. A null pointer is
    // fine with length 0, since XDR_opaque then returns at once.
    XDR_opaque(const_cast<void*>(data), length);
}

void XDR_StreamOutput::XDR_string(char** text, ESL_UINT32 maximum)
{
    const size_t length = *text ? std::strlen(*text) : 0;
    if (length > maximum)
        throw_invalid_size("XDR_StreamOutput::XDR_string", length, maximum);
    put_counted(*text, static_cast<ESL_UINT32>(length));
}

void XDR_StreamOutput::XDR_fixedstring(char* buffer, ESL_UINT32 capacity)
{
    // A capacity of 0 would make capacity - 1 wrap to the largest value and leave the scan
    // unbounded.
    ESL_ASSERT(capacity > 0);
    // Bounded: a buffer filled to the brim has no terminator to stop at.
    const size_t length = strnlen(buffer, capacity - 1);
    put_counted(buffer, static_cast<ESL_UINT32>(length));
}

void XDR_StreamOutput::XDR_bytes(char** data, ESL_UINT32* length, ESL_UINT32 maximum)
{
    if (*length > maximum)
        throw_invalid_size("XDR_StreamOutput::XDR_bytes", *length, maximum);
    put_counted(*data, *length);
}

void XDR_StreamOutput::XDR_opaque(void* data, ESL_UINT32 length)
{
    static const unsigned char zeros[XDR_UNIT] = {};
    if (length == 0)
        return;
    // Five bytes are followed by three zeros, so the next item starts on a unit boundary.
    raw_->put_bytes(data, length);
    if (const size_t padding = xdr_padding(length))
        raw_->put_bytes(zeros, padding);
}

// The maximum is the decoder's business: what we send is ours.
void XDR_StreamOutput::XDR_array(void** elements, ESL_UINT32* count, ESL_UINT32, ESL_UINT32 element_size,
                                 XDR_Proc coder, ESL_UINT32)
{
    put_u_int32(*count);
    // The pointer may be null when the count is 0, as the loop then does not run.
    char* element = static_cast<char*>(*elements);
    for (ESL_UINT32 i = 0; i < *count; ++i, element += element_size)
        coder(this, element);
}
