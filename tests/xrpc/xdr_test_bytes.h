// Byte-vector helpers for the XDR tests: golden vectors written as hex text,
// and encoding or decoding one value through the memory streams.
#pragma once

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "esl/esl_exception.h"
#include "xrpc/xdr_stream.h"

typedef std::vector<unsigned char> Bytes;

// "0000 0005 6865" -> bytes; blanks are ignored.
Bytes hex(const std::string& text);
// A record marker followed by data.
Bytes fragment(ESL_UINT32 marker, const Bytes& data);
Bytes concat(const std::vector<Bytes>& parts);

// Encodes value with coder into a buffer that is large enough.
Bytes encode(XDR_Proc coder, void* value);
// Decodes bytes into value (zero-filled by the caller) and returns how many
// bytes were read; throws what the decoder throws.
size_t decode(const Bytes& bytes, XDR_Proc coder, void* value);

// Expects f to throw the XRPC_XDR_Error of the given word and where.
template <class F>
void expect_xdr_error(F&& f, const char* word, const char* where)
{
    try
    {
        f();
        ADD_FAILURE() << "no exception, expected " << word;
    }
    catch (const XRPC_XDR_Error& e)
    {
        EXPECT_STREQ(e.message(), word);
        EXPECT_STREQ(e.where(), where);
    }
}
