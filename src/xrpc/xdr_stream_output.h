// The XDR encoder: writes each primitive to a raw output stream.
#pragma once

#include "xrpc/xdr_stream.h"

class XDR_StreamRawOutput;

class XDR_StreamOutput : public XDR_Stream
{
public:
    // Only stores the pointer, so an object can pass itself while it is still being constructed,
    // as the output adapter does.
    explicit XDR_StreamOutput(XDR_StreamRawOutput* raw) : raw_(raw) {}

    void XDR_char(ESL_INT8* value) override;
    void XDR_u_char(ESL_UINT8* value) override;
    void XDR_short(ESL_INT16* value) override;
    void XDR_u_short(ESL_UINT16* value) override;
    void XDR_int32(ESL_INT32* value) override;
    void XDR_u_int32(ESL_UINT32* value) override;
    void XDR_hyper(ESL_INT64* value) override;
    void XDR_u_hyper(ESL_UINT64* value) override;
    void XDR_bool(bool* value) override;
    // A text longer than maximum throws before its length is written.
    void XDR_string(char** text, ESL_UINT32 maximum) override;
    void XDR_fixedstring(char* buffer, ESL_UINT32 capacity) override;
    void XDR_bytes(char** data, ESL_UINT32* length, ESL_UINT32 maximum) override;
    void XDR_opaque(void* data, ESL_UINT32 length) override;
    // Neither maximum nor min_wire_size is tested when encoding; the count goes out as given.
    void XDR_array(void** elements, ESL_UINT32* count, ESL_UINT32 maximum, ESL_UINT32 element_size, XDR_Proc coder,
                   ESL_UINT32 min_wire_size) override;

private:
    void put_u_int32(ESL_UINT32 value);
    // Sends the length as a unit, then the bytes with their padding.
    void put_counted(const void* data, ESL_UINT32 length);

    // Borrowed: it must outlive the coder, which does not delete it.
    XDR_StreamRawOutput* raw_;
};
