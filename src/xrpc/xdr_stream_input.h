// The XDR decoder: reads each primitive from a raw input stream, checking
// every length and count before it allocates anything.
#pragma once

#include <cstddef>

#include "xrpc/xdr_stream.h"

class XDR_StreamRawInput;

class XDR_StreamInput : public XDR_Stream
{
public:
    explicit XDR_StreamInput(XDR_StreamRawInput* raw) : raw_(raw) {}

    void XDR_char(ESL_INT8* value) override;
    void XDR_u_char(ESL_UINT8* value) override;
    void XDR_short(ESL_INT16* value) override;
    void XDR_u_short(ESL_UINT16* value) override;
    void XDR_int32(ESL_INT32* value) override;
    void XDR_u_int32(ESL_UINT32* value) override;
    void XDR_hyper(ESL_INT64* value) override;
    void XDR_u_hyper(ESL_UINT64* value) override;
    void XDR_bool(bool* value) override;
    void XDR_string(char** text, ESL_UINT32 maximum) override;
    void XDR_fixedstring(char* buffer, ESL_UINT32 capacity) override;
    void XDR_bytes(char** data, ESL_UINT32* length, ESL_UINT32 maximum) override;
    void XDR_opaque(void* data, ESL_UINT32 length) override;
    void XDR_array(void** elements, ESL_UINT32* count, ESL_UINT32 maximum, ESL_UINT32 element_size, XDR_Proc coder,
                   ESL_UINT32 min_wire_size) override;

private:
    ESL_UINT32 get_u_int32();
    // Refuses a length or count before anything is allocated for it: more
    // wire bytes than the record can still hold, or a block above the
    // stream's limit.
    void check_wire_size(const char* where, size_t wire_bytes) const;
    void check_block_size(const char* where, size_t block_bytes) const;
    // A block counted against the record's allocation allowance; refused
    // (invalid size) before anything is allocated.
    void* allocate(const char* where, size_t bytes);

    XDR_StreamRawInput* raw_;
};
