// Overwrites memory that held a secret before it is freed or reused, in a
// way the compiler may not drop as a dead store.
#pragma once

#include <cstddef>
#include <vector>

void xrpc_wipe(void* data, size_t n);

// Wipes n bytes at data when the scope ends, also when it ends by an
// exception; only when wanted, so callers without a secret pay nothing.
class XRPC_Scoped_Wipe
{
public:
    XRPC_Scoped_Wipe(void* data, size_t n, bool wanted = true) : data_(wanted ? data : nullptr), n_(n) {}
    ~XRPC_Scoped_Wipe() { xrpc_wipe(data_, n_); }
    XRPC_Scoped_Wipe(const XRPC_Scoped_Wipe&) = delete;
    XRPC_Scoped_Wipe& operator=(const XRPC_Scoped_Wipe&) = delete;

private:
    void* data_;
    size_t n_;
};

// Wipes the vector's whole capacity, then empties it (the capacity stays).
void xrpc_wipe_vector(std::vector<unsigned char>* bytes);

// Makes room for at least `wanted` bytes; a move to a larger block wipes the
// old one first, so no copy of its bytes stays behind in freed memory.
void xrpc_reserve_wiped(std::vector<unsigned char>* bytes, size_t wanted);
