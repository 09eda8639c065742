#include "xrpc/xrpc_backtrace_throttle.h"

#include <chrono>
#include <mutex>
#include <sys/file.h>
#include <unistd.h>

#include "esl/esl_os.h"

namespace {

const char* const kind_names[XRPC_Backtrace_Throttle::kind_count] = {
    "stream underflow",    "stream overflow", "invalid size",   "invalid union", "selector error",
    "communication error", "out of memory",   "internal error", "logical error",
};

ESL_INT64 monotonic_ms()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

struct Kind_State
{
    bool written = false;
    ESL_INT64 last_ms = 0;
    ESL_UINT64 left_out = 0;
};

// Plain static state: the throwers run until the process ends, after the
// object manager's singletons are gone.
std::mutex state_mutex;
XRPC_Backtrace_Throttle::Clock clock_now = monotonic_ms;
Kind_State states[XRPC_Backtrace_Throttle::kind_count];

// True when the back-trace is due; left_out then holds how many were skipped.
bool take_turn(XRPC_Backtrace_Throttle::Kind kind, ESL_UINT64& left_out)
{
    std::lock_guard<std::mutex> guard(state_mutex);
    Kind_State& state = states[kind];
    const ESL_INT64 now = clock_now();
    if (state.written && now - state.last_ms < XRPC_Backtrace_Throttle::interval_ms)
    {
        ++state.left_out;
        return false;
    }
    left_out = state.left_out;
    state = Kind_State{true, now, 0};
    return true;
}

} // namespace

void XRPC_Backtrace_Throttle::print(Kind kind)
{
    ESL_UINT64 left_out = 0;
    if (!take_turn(kind, left_out))
        return;
    // One lock over header and frames keeps them together between threads.
    ::flock(STDERR_FILENO, LOCK_EX);
    ESL_OS::warn("XRPC back-trace (%s; %llu of this kind left out since the last one):\n", kind_names[kind],
                 static_cast<unsigned long long>(left_out));
    ESL_OS::write_backtrace();
    ::flock(STDERR_FILENO, LOCK_UN);
}

void XRPC_Backtrace_Throttle::set_clock(Clock clock)
{
    std::lock_guard<std::mutex> guard(state_mutex);
    clock_now = clock ? clock : monotonic_ms;
    for (Kind_State& state : states)
        state = Kind_State{};
}
