// How the network layer's log lines name an object: the low 32 bits of its
// address, enough to tell objects apart in one run's log.
#pragma once

#include <cstdint>

inline unsigned low_32_bits(const void* p)
{
    return static_cast<unsigned>(reinterpret_cast<uintptr_t>(p));
}
