// Keeps refused RPC input from flooding standard error: the back-trace of an
// error kind is written at most once per interval, and the next one written
// says how many were left out. The error's own log line is not affected.
#pragma once

#include "esl/esl_types.h"

class XRPC_Backtrace_Throttle
{
public:
    enum Kind
    {
        stream_underflow,
        stream_overflow,
        invalid_size,
        invalid_union,
        selector_error,
        comm_error,
        out_of_memory,
        internal_error,
        logical_error,
        kind_count
    };

    static constexpr ESL_INT64 interval_ms = 10000;

    // Milliseconds of a monotonic clock.
    using Clock = ESL_INT64 (*)();

    // Writes the calling thread's back-trace under a header naming the kind,
    // unless one of that kind was written less than interval_ms ago.
    static void print(Kind kind);

    // For tests: the clock to use (null: the monotonic system clock); also
    // forgets what was written so far.
    static void set_clock(Clock clock);
};
