// Overwrites memory that held a secret before it is freed or reused, in a
// way the compiler may not drop as a dead store.
#pragma once

#include <cstddef>
#include <vector>

void xrpc_wipe(void* data, size_t n);

// Wipes the vector's whole capacity, then empties it (the capacity stays).
void xrpc_wipe_vector(std::vector<unsigned char>* bytes);

// Makes room for at least `wanted` bytes; a move to a larger block wipes the
// old one first, so no copy of its bytes stays behind in freed memory.
void xrpc_reserve_wiped(std::vector<unsigned char>* bytes, size_t wanted);
