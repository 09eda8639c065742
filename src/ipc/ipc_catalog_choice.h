// Which catalog type a fuzzer input is decoded as: its first two bytes, so
// that every type of a catalog of more than 256 can be reached.
#pragma once

#include <cstddef>

inline constexpr size_t IPC_CATALOG_CHOICE_BYTES = 2;

// The index of the chosen type among count (at least 1); data holds at least
// IPC_CATALOG_CHOICE_BYTES bytes.
inline size_t IPC_catalog_choice(const unsigned char* data, size_t count)
{
    return (size_t(data[0]) << 8 | data[1]) % count;
}
