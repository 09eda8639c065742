// Small platform functions the base library relies on: unbuffered warnings,
// the back-trace, dropping set-id rights, path and clock helpers, bit sets.
#pragma once

#include <cstdarg>
#include <ctime>
#include <pthread.h>
#include <string>

#include "esl/esl_types.h"

class ESL_OS
{
public:
    // Formats with the system's vfprintf to standard error and flushes; for the
    // base library's own start, stop and configuration messages.
    static void warn(const char* format, ...) ESL_PRINTF_FORMAT(1, 2);

    // Writes the calling thread's back-trace to standard error, under an
    // exclusive lock on its descriptor so that concurrent reports don't interleave.
    static void print_backtrace();
    static void write_backtrace();

    // Gives up set-user-id and set-group-id rights for good.
    static void drop_privileges();

    // The executable's folder prefix; empty so that files beside the program
    // are looked up in the current directory.
    static const char* get_app_path();
    // The directory part of the path with a trailing "/"; "./" for an empty path.
    static std::string get_dir_name(const char* path);

    // The user's home folder: HOME when it is an absolute path, otherwise
    // (unset, empty or relative, as a service or a cleared environment leaves
    // it) the one the password database gives for the effective user, as
    // login programs take it. Empty when neither names an absolute path.
    static std::string home_folder();
    // The effective user's name in the password database; empty when it
    // names none.
    static std::string user_name();

    static pthread_t current_thread_id();
    // Wall-clock milliseconds since the epoch: for texts and file names, not time-outs.
    static ESL_INT64 now_ms();
    static timespec now();

    // Copies at most size bytes and always terminates at size - 1 (when size > 0).
    static void copy_string(char* destination, const char* source, size_t size);

    // Memory from the system allocator that throws ESL_Out_Of_Memory when exhausted.
    static void* alloc(size_t size);
    static void free(void* p);
    static char* strdup(const char* s);
    // Frees *target and stores a fresh copy of s (null stays null).
    static void replace_string(char** target, const char* s);
};

// Bit sets over arrays of 32-bit words: bit i lives in word i / 32 at i % 32.
// Indexes at or beyond size are ignored.
void esl_bitset_set(ESL_UINT32* words, size_t i, size_t size);
void esl_bitset_clear(ESL_UINT32* words, size_t i, size_t size);
int esl_bitset_test(const ESL_UINT32* words, size_t i, size_t size);
bool esl_bitset_any(const ESL_UINT32* words, size_t n);
// Whether any of the low n bits (n < 32) of one word is set.
bool esl_bits_any(ESL_UINT32 word, unsigned n);
