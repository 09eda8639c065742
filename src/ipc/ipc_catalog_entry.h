// The generated test catalog: for every protocol type with a coder, its
// size, coder, printer and a filler that builds sample values, so tests and
// fuzzers can run every coder without naming the types. Samples own their
// texts and blocks like decoded values, and are released with XDR_Free.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstring>

#include "esl/esl_os.h"
#include "esl/esl_types.h"
#include "ipc/ipc_counted.h"
#include "ipc/xrpc_debug_printer.h"
#include "xrpc/xdr_stream.h"

typedef void (*IPC_Sample_Proc)(void* value, unsigned seed);
typedef void (*IPC_Discriminate_Proc)(void* value, ESL_INT32 discriminator);

struct IPC_Catalog_Entry
{
    const char* name; // qualified type name
    size_t size;
    XDR_Proc coder;
    IPC_DP_Proc printer;  // null when the type has no printer
    IPC_Sample_Proc fill; // fills a zeroed value; seeds 0 to variants - 1 differ
    unsigned variants;
    // A union's values that it refuses (the enumerators of its
    // discriminator's type it leaves out, and one past its listed range),
    // and how to set one as the discriminator of a zeroed value; empty and
    // null for every other type.
    const ESL_INT32* unlisted;
    unsigned unlisted_count;
    IPC_Discriminate_Proc discriminate;
};

struct IPC_Catalog_Table
{
    const IPC_Catalog_Entry* entries;
    size_t count;
};

// Every secret field of a sample holds this text, so a test can tell whether
// a printer ever saw one.
inline constexpr char IPC_SAMPLE_SECRET[] = "s3cr3t";

inline ESL_UINT64 IPC_sample_bits(unsigned seed, unsigned salt)
{
    // Spreads seeds over all 64 bits, so high bits and signs travel too.
    ESL_UINT64 x = (ESL_UINT64(seed) + 1) * 0x9E3779B97F4A7C15ull ^ (ESL_UINT64(salt) + 1) * 0xC2B2AE3D27D4EB4Full;
    return x ^ x >> 29;
}

inline ESL_INT8 IPC_sample_char(unsigned seed, unsigned salt)
{
    return static_cast<ESL_INT8>(IPC_sample_bits(seed, salt));
}
inline ESL_UINT8 IPC_sample_u_char(unsigned seed, unsigned salt)
{
    return static_cast<ESL_UINT8>(IPC_sample_bits(seed, salt));
}
inline ESL_INT16 IPC_sample_short(unsigned seed, unsigned salt)
{
    return static_cast<ESL_INT16>(IPC_sample_bits(seed, salt));
}
inline ESL_UINT16 IPC_sample_u_short(unsigned seed, unsigned salt)
{
    return static_cast<ESL_UINT16>(IPC_sample_bits(seed, salt));
}
inline ESL_INT32 IPC_sample_int32(unsigned seed, unsigned salt)
{
    return static_cast<ESL_INT32>(IPC_sample_bits(seed, salt));
}
inline ESL_UINT32 IPC_sample_u_int32(unsigned seed, unsigned salt)
{
    return static_cast<ESL_UINT32>(IPC_sample_bits(seed, salt));
}
inline ESL_INT64 IPC_sample_hyper(unsigned seed, unsigned salt)
{
    return static_cast<ESL_INT64>(IPC_sample_bits(seed, salt));
}
inline ESL_UINT64 IPC_sample_u_hyper(unsigned seed, unsigned salt)
{
    return IPC_sample_bits(seed, salt);
}
inline bool IPC_sample_bool(unsigned seed, unsigned salt)
{
    return (IPC_sample_bits(seed, salt) & 1) != 0;
}
inline float IPC_sample_float(unsigned seed, unsigned salt)
{
    return static_cast<float>(seed) * 1.5f - static_cast<float>(salt);
}

// Arrays get two elements, or fewer when their maximum says so.
inline ESL_UINT32 IPC_sample_count(ESL_UINT32 maximum)
{
    return std::min<ESL_UINT32>(maximum, 2);
}

inline void* IPC_sample_block(ESL_UINT32 count, size_t element_size)
{
    if (count == 0)
        return nullptr;
    const size_t size = count * element_size;
    void* block = ESL_OS::alloc(size);
    std::memset(block, 0, size);
    return block;
}

// The sample text of a field: its name and the seed, marked when secret.
inline void IPC_sample_text(char* buffer, size_t size, const char* name, unsigned seed, bool secret)
{
    std::snprintf(buffer, size, "%s%s-%u", secret ? IPC_SAMPLE_SECRET : "", name, seed);
}

inline char* IPC_sample_string(const char* name, ESL_UINT32 maximum, unsigned seed, bool secret)
{
    char text[128];
    IPC_sample_text(text, sizeof text, name, seed, secret);
    const size_t length = std::min<size_t>(std::strlen(text), maximum);
    char* copy = static_cast<char*>(ESL_OS::alloc(length + 1));
    std::memcpy(copy, text, length);
    copy[length] = '\0';
    return copy;
}

inline void IPC_sample_fixedstring(char* buffer, ESL_UINT32 capacity, const char* name, unsigned seed, bool secret)
{
    char text[128];
    IPC_sample_text(text, sizeof text, name, seed, secret);
    const size_t length = std::min<size_t>(std::strlen(text), capacity - 1);
    std::memcpy(buffer, text, length);
    buffer[length] = '\0';
}

inline void IPC_sample_opaque(ESL_UINT8* data, ESL_UINT32 length, unsigned seed, bool secret)
{
    for (ESL_UINT32 i = 0; i < length; ++i)
        data[i] = secret ? static_cast<ESL_UINT8>(IPC_SAMPLE_SECRET[i % (sizeof IPC_SAMPLE_SECRET - 1)])
                         : static_cast<ESL_UINT8>(seed * 31 + i * 0x47);
}

inline void IPC_sample_bytes(IPC_Bytes* bytes, ESL_UINT32 maximum, unsigned seed, bool secret)
{
    // Seven bytes: one short of a whole unit, so the padding is exercised.
    bytes->length = std::min<ESL_UINT32>(maximum, 7);
    bytes->data = static_cast<char*>(IPC_sample_block(bytes->length, 1));
    IPC_sample_opaque(reinterpret_cast<ESL_UINT8*>(bytes->data), bytes->length, seed, secret);
}
