/*
 * Growing a vector goes through a copy, a wipe of the old block and a swap, since the vector's own
 * reallocation would free that block unwiped.
 */
#include "xrpc/xrpc_wipe.h"

#include <algorithm>
#include <string.h>

void xrpc_wipe(void* data, size_t n)
{
    if (data && n)
        explicit_bzero(data, n);
}

void xrpc_wipe_vector(std::vector<unsigned char>* bytes)
{
    // Bytes past the size may be left from a longer record.
    bytes->resize(bytes->capacity());
    xrpc_wipe(bytes->data(), bytes->size());
    bytes->clear();
}

void xrpc_reserve_wiped(std::vector<unsigned char>* bytes, size_t wanted)
{
    if (wanted <= bytes->capacity())
        return;
    std::vector<unsigned char> larger;
    // Doubling spaces out the copies: at capacity 64, asking for 65 reserves 128.
    larger.reserve(std::max(wanted, 2 * bytes->capacity()));
    larger.assign(bytes->begin(), bytes->end());
    xrpc_wipe_vector(bytes);
    bytes->swap(larger);
}
