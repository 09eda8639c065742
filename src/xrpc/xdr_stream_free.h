// The XDR free pass: returns the texts, byte blocks and arrays that decoding
// allocated, so one coder per type also releases what it decoded.
#pragma once

#include "xrpc/xdr_stream.h"

class XDR_StreamFree : public XDR_Stream
{
public:
    void XDR_char(ESL_INT8*) override {}
    void XDR_u_char(ESL_UINT8*) override {}
    void XDR_short(ESL_INT16*) override {}
    void XDR_u_short(ESL_UINT16*) override {}
    void XDR_int32(ESL_INT32*) override {}
    void XDR_u_int32(ESL_UINT32*) override {}
    void XDR_hyper(ESL_INT64*) override {}
    void XDR_u_hyper(ESL_UINT64*) override {}
    void XDR_bool(bool*) override {}
    void XDR_string(char** text, ESL_UINT32 maximum) override;
    void XDR_fixedstring(char*, ESL_UINT32) override {}
    void XDR_bytes(char** data, ESL_UINT32* length, ESL_UINT32 maximum) override;
    void XDR_opaque(void*, ESL_UINT32) override {}
    void XDR_array(void** elements, ESL_UINT32* count, ESL_UINT32 maximum, ESL_UINT32 element_size, XDR_Proc coder,
                   ESL_UINT32 min_wire_size) override;
};

// Releases what decoding allocated inside *value. Never throws: a failure is
// logged with the back-trace, since it runs on cleanup paths.
void XDR_Free(void* value, XDR_Proc coder);
// The same, letting exceptions through.
void XDR_Free_unchecked(void* value, XDR_Proc coder);
