// Coders of the values the XDR runtime has no free-standing coder for, in
// both forms: typed for direct calls, and as XDR_Proc for arrays and calls.
// Also the generic coders of enumerations and counted arrays that the
// generated record coders use.
#pragma once

#include "esl/esl_types.h"
#include "ipc/ipc_counted.h"
#include "xrpc/xdr_stream.h"

void XDR_char(XDR_Stream* stream, void* value);
void XDR_u_char(XDR_Stream* stream, void* value);
void XDR_short(XDR_Stream* stream, void* value);
void XDR_u_short(XDR_Stream* stream, void* value);
void XDR_u_hyper(XDR_Stream* stream, void* value);
// The XDR float form: one big-endian word holding the IEEE bit pattern.
void XDR_float(XDR_Stream* stream, float* value);
void XDR_float(XDR_Stream* stream, void* value);

// An enumeration travels as its int32 value. It is coded through a copy:
// the enumeration and its underlying integer are distinct types.
template <class E>
void IPC_xdr_enum(XDR_Stream* stream, E* value)
{
    ESL_INT32 word = static_cast<ESL_INT32>(*value);
    stream->XDR_int32(&word);
    *value = static_cast<E>(word);
}

template <class E>
void IPC_xdr_enum_proc(XDR_Stream* stream, void* value)
{
    IPC_xdr_enum(stream, static_cast<E*>(value));
}

// The stream sees the block as void*; the block pointer is handed over
// through a copy, and written back also when the stream throws, so the free
// pass finds whatever was allocated.
template <class T>
void IPC_xdr_array(XDR_Stream* stream, IPC_Array<T>* array, ESL_UINT32 maximum, XDR_Proc coder,
                   ESL_UINT32 min_wire_size)
{
    void* block = array->elements;
    try
    {
        stream->XDR_array(&block, &array->count, maximum, static_cast<ESL_UINT32>(sizeof(T)), coder, min_wire_size);
    }
    catch (...)
    {
        array->elements = static_cast<T*>(block);
        throw;
    }
    array->elements = static_cast<T*>(block);
}

// True when stream is the free pass, which releases what decoding left.
bool IPC_is_free_pass(const XDR_Stream* stream);

// Coders of text and byte fields marked secret: the free pass wipes the
// bytes before it frees them.
void IPC_xdr_secret_string(XDR_Stream* stream, char** text, ESL_UINT32 maximum);
void IPC_xdr_secret_bytes(XDR_Stream* stream, IPC_Bytes* bytes, ESL_UINT32 maximum);
