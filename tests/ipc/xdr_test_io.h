// Encoding and decoding of one value through the memory streams, for tests
// that compare wire bytes.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <vector>

#include "xrpc/xdr_stream.h"

typedef std::vector<unsigned char> Bytes;

// Encodes value with coder; a value that needs more than capacity bytes throws.
Bytes xdr_encode(void* value, XDR_Proc coder, size_t capacity = 1 << 16);
// Decodes bytes into a zeroed value; returns the bytes read. Throws what
// the coder throws, leaving the value for XDR_Free.
size_t xdr_decode(const Bytes& bytes, void* value, XDR_Proc coder);
// Big-endian words, for writing expected wire forms.
Bytes words(std::initializer_list<ESL_UINT32> values);
Bytes operator+(Bytes a, const Bytes& b);
