// The XDR coder interface: one operation per XDR primitive. A record coder
// calls these for its fields in wire order, so one coder function per type
// encodes, decodes or frees depending on the stream it is given.
#pragma once

#include "esl/esl_types.h"

class XDR_Stream;

// A value's coder: the generated XDR_<type> functions have this shape.
typedef void (*XDR_Proc)(XDR_Stream* stream, void* value);

class XDR_Stream
{
public:
    virtual void XDR_char(ESL_INT8* value) = 0;
    virtual void XDR_u_char(ESL_UINT8* value) = 0;
    virtual void XDR_short(ESL_INT16* value) = 0;
    virtual void XDR_u_short(ESL_UINT16* value) = 0;
    virtual void XDR_int32(ESL_INT32* value) = 0;
    virtual void XDR_u_int32(ESL_UINT32* value) = 0;
    virtual void XDR_hyper(ESL_INT64* value) = 0;
    virtual void XDR_u_hyper(ESL_UINT64* value) = 0;
    virtual void XDR_bool(bool* value) = 0;
    // A zero-terminated text owned by the value; null travels as the empty
    // text. The decoder allocates length + 1 bytes when *text is null; a text
    // already set must hold maximum + 1 bytes.
    virtual void XDR_string(char** text, ESL_UINT32 maximum) = 0;
    // A text inside a buffer of capacity bytes (terminator included): at most
    // capacity - 1 bytes travel.
    virtual void XDR_fixedstring(char* buffer, ESL_UINT32 capacity) = 0;
    // A counted byte block owned by the value. The decoder allocates when
    // *data is null; a block already set must hold maximum bytes.
    virtual void XDR_bytes(char** data, ESL_UINT32* length, ESL_UINT32 maximum) = 0;
    // Exactly length bytes, padded on the wire to whole units.
    virtual void XDR_opaque(void* data, ESL_UINT32 length) = 0;
    // A counted block of elements, each coded by coder. The decoder allocates
    // and zeroes the block when *elements is null; a block already set must
    // hold maximum elements. min_wire_size is the fewest bytes one element
    // takes on the wire (at least 1): the decoder refuses a count that the
    // rest of the record cannot hold at that size.
    virtual void XDR_array(void** elements, ESL_UINT32* count, ESL_UINT32 maximum, ESL_UINT32 element_size,
                           XDR_Proc coder, ESL_UINT32 min_wire_size) = 0;
    virtual ~XDR_Stream() = default;
};

// Coders of plain values, usable wherever an XDR_Proc is wanted (call
// arguments and results, array elements). The typed forms code one value
// directly.
void XDR_void(XDR_Stream* stream, void* value);
void XDR_bool(XDR_Stream* stream, void* value);
void XDR_bool(XDR_Stream* stream, bool* value);
void XDR_int32(XDR_Stream* stream, void* value);
void XDR_int32(XDR_Stream* stream, ESL_INT32* value);
void XDR_u_int32(XDR_Stream* stream, void* value);
void XDR_u_int32(XDR_Stream* stream, ESL_UINT32* value);
void XDR_hyper(XDR_Stream* stream, void* value);
void XDR_hyper(XDR_Stream* stream, ESL_INT64* value);
// A text without a length limit; value points at the text pointer.
void XDR_wrapstring(XDR_Stream* stream, void* value);
void XDR_wrapstring(XDR_Stream* stream, char** value);
