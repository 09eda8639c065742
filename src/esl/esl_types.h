// Fixed-width integer names used throughout the base library and the wire formats.
#pragma once

#include <cstddef>
#include <cstdint>

typedef int8_t ESL_INT8;
typedef uint8_t ESL_UINT8;
typedef int16_t ESL_INT16;
typedef uint16_t ESL_UINT16;
typedef int32_t ESL_INT32;
typedef uint32_t ESL_UINT32;
typedef int64_t ESL_INT64;
typedef uint64_t ESL_UINT64;

#if defined(__GNUC__)
#define ESL_PRINTF_FORMAT(fmt_index, first_arg) __attribute__((format(printf, fmt_index, first_arg)))
#else
#define ESL_PRINTF_FORMAT(fmt_index, first_arg)
#endif
