// The text in front of every log line: thread, time, level and group parts,
// each chosen by a print flag of the group.
#pragma once

#include <cstddef>
#include <ctime>

#include "esl/esl_types.h"

class ESL_Debug_Line_Prefix
{
public:
    // Room for the whole prefix: a longer one is cut at 98 characters.
    enum
    {
        BUFFER_SIZE = 99
    };

    // Everything the prefix shows, gathered by the caller so that the text
    // itself depends on nothing but these values.
    struct Parts
    {
        unsigned long flags = 0;
        int level = 0;
        const char* group_name = "";
        const char* thread_name = "";
        ESL_UINT32 thread_id = 0;
        // Milliseconds shown by the seconds.milliseconds form.
        ESL_UINT64 elapsed_ms = 0;
        // Shown in local time by the date form.
        timespec wall_time = {};
    };

    // Writes the zero-terminated prefix into buffer (BUFFER_SIZE bytes) and
    // returns its length.
    static size_t build(char* buffer, const Parts& parts);

    // The calling thread's id as log lines print it: the kernel's thread id,
    // which fits 32 bits and is the number ps, top and gdb show.
    static ESL_UINT32 current_thread_id();

private:
    static size_t append_thread_part(char* buffer, size_t used, const Parts& parts);
    static size_t append_time_part(char* buffer, size_t used, const Parts& parts);
    static size_t append_local_time(char* buffer, size_t used, const timespec& wall_time);
};
