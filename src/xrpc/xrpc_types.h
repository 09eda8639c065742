// The integer types of the RPC runtime's wire units and their big-endian form.
#pragma once

#include <cstddef>

#include "esl/esl_types.h"

typedef ESL_INT32 xrpc_int32_t;
typedef ESL_UINT32 xrpc_uint32_t;

// XDR data travels in 4-byte units; opaque data is padded up to the next one.
constexpr size_t XDR_UNIT = 4;

constexpr size_t xdr_padding(size_t n)
{
    return (XDR_UNIT - n % XDR_UNIT) % XDR_UNIT;
}

inline xrpc_uint32_t xdr_load_be32(const unsigned char* p)
{
    return static_cast<xrpc_uint32_t>(p[0]) << 24 | static_cast<xrpc_uint32_t>(p[1]) << 16 |
           static_cast<xrpc_uint32_t>(p[2]) << 8 | static_cast<xrpc_uint32_t>(p[3]);
}

inline void xdr_store_be32(unsigned char* p, xrpc_uint32_t v)
{
    p[0] = static_cast<unsigned char>(v >> 24);
    p[1] = static_cast<unsigned char>(v >> 16);
    p[2] = static_cast<unsigned char>(v >> 8);
    p[3] = static_cast<unsigned char>(v);
}
