// The base library's own printf engine. It writes into a caller's buffer and
// asks the caller for room through a flush callback, so one engine serves
// fixed buffers, growing strings and stdio streams. Beyond the standard
// conversions it prints addresses and pointers through %p plus a letter, and
// other modules may register their own %p letters.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdio>

#include "esl/esl_types.h"

struct esl_output_buffer
{
    char* cur; // where the next character goes
    char* end; // one past the last writable byte
};

// Called when cur reaches end: make room (move cur, or replace the buffer and
// both pointers) and return 0, or return non-zero to stop formatting.
typedef int (*esl_flush_callback)(esl_output_buffer* buffer);

// Number of characters produced, or -1 when the callback asked to stop. A null
// callback stops quietly when the buffer is full.
int esl_vformatter(esl_flush_callback flush, esl_output_buffer* buffer, const char* format, va_list args);

// No printf format attribute: the %p letters are ours and would draw false
// warnings. Unlike the system's snprintf, a cut text returns size (not the length it
// would have had), so callers that add up results stay within the buffer.
int esl_snprintf(char* destination, size_t size, const char* format, ...);
int esl_vsnprintf(char* destination, size_t size, const char* format, va_list args);
int esl_fprintf(FILE* stream, const char* format, ...);
int esl_vfprintf(FILE* stream, const char* format, va_list args);

// A %p extension: formats value into the 512-byte work buffer (or returns
// another text); *length is 512 on entry and the text length on return.
typedef const char* (*esl_vformatter_extension)(const void* value, char* work, size_t* length);

enum
{
    ESL_VFORMATTER_WORK_SIZE = 512
};

void esl_register_vformatter_extension(char letter, esl_vformatter_extension function);
