/*
 * Turns a detected failure into a log line, a back-trace and a C++ exception, in that order, so
 * the trail is written before unwinding starts. The sizes and texts passed in go to the log alone:
 * the exception carries the place, plus the error kind for XDR errors and the reply status for a
 * rejected call. The throttle holds the state that limits back-traces, and throw_comm_error also
 * asks the debug settings whether it may print one.
 */
#include "xrpc/xrpc_errors.h"

#include <cstdlib>
#include <cstring>

#include "esl/esl_debug_group.h"
#include "esl/esl_debug_manager.h"
#include "esl/esl_exception.h"
#include "xrpc/xrpc_backtrace_throttle.h"

ESL_DEBUG_GROUP(xrpc)

void throw_stream_underflow(const char* where, size_t wanted, size_t available)
{
    ESL_DEBUG_PRINT(0, "throw_stream_underflow(%s): %zu/%zu\n", where, wanted, available);
    XRPC_Backtrace_Throttle::print(XRPC_Backtrace_Throttle::stream_underflow);
    throw XRPC_XDR_Error(XRPC_XDR_Error::no_more_data, where);
}

void throw_stream_overflow(const char* where, size_t wanted, size_t available)
{
    ESL_DEBUG_PRINT(0, "throw_stream_overflow(%s): %zu/%zu\n", where, wanted, available);
    XRPC_Backtrace_Throttle::print(XRPC_Backtrace_Throttle::stream_overflow);
    throw XRPC_XDR_Error(XRPC_XDR_Error::stream_overflow, where);
}

void throw_invalid_size(const char* where, size_t size, size_t maximum)
{
    ESL_DEBUG_PRINT(0, "throw_invalid_size(%s, %zu/%zu)\n", where, size, maximum);
    XRPC_Backtrace_Throttle::print(XRPC_Backtrace_Throttle::invalid_size);
    throw XRPC_XDR_Error(XRPC_XDR_Error::invalid_size, where);
}

void throw_invalid_union(const char* type_name, int discriminator)
{
    ESL_DEBUG_PRINT(0, "throw_invalid_union(%s, %d)\n", type_name, discriminator);
    XRPC_Backtrace_Throttle::print(XRPC_Backtrace_Throttle::invalid_union);
    throw XRPC_XDR_Error(XRPC_XDR_Error::invalid_union, type_name);
}

void throw_selector_error(const char* where, const char* text, ESL_INT32 status)
{
    ESL_DEBUG_PRINT(0, "throw_selector_error(%s: %s, %d)\n", where, text, status);
    XRPC_Backtrace_Throttle::print(XRPC_Backtrace_Throttle::selector_error);
    throw XRPC_Selector_Error(where, status);
}

namespace {

// A peer that goes away is routine, so its back-trace follows the group's
// configured level instead of being printed always.
bool comm_error_wants_backtrace(int level)
{
    ESL_Debug_Group_Settings settings;
    // The lookup must come first, as settings counts only once it succeeds; a group without
    // settings gets no back-trace.
    return ESL_Debug_Manager::find_group_settings("xrpc", settings) && settings.max_level >= level;
}

} // namespace

void throw_comm_error(const char* where, int error)
{
    // The sign picks the level and is then dropped: with max_level 1, -32 gives level 2 and no
    // back-trace, while 32 gives level 0 and prints one.
    const int level = error < 0 ? 2 : 0;
    // Widened first because negating the smallest int would overflow; strerror needs the positive
    // number.
    const int number = static_cast<int>(std::llabs(static_cast<long long>(error)));
    ESL_DEBUG_PRINT(level, "throw_comm_error(%s, %d, %s)\n", where, number, std::strerror(number));
    // A back-trace held back here never reaches the throttle, so it neither starts an interval nor
    // counts as left out.
    if (comm_error_wants_backtrace(level))
        XRPC_Backtrace_Throttle::print(XRPC_Backtrace_Throttle::comm_error);
    throw XRPC_Communication_Error(where);
}

void throw_out_of_memory(const char* where, size_t size)
{
    ESL_DEBUG_PRINT(0, "throw_out_of_memory(%s, %zu)\n", where, size);
    XRPC_Backtrace_Throttle::print(XRPC_Backtrace_Throttle::out_of_memory);
    throw XRPC_Out_Of_Memory(where);
}

void throw_internal_error(const char* where, const char* text)
{
    ESL_DEBUG_PRINT(0, "throw_internal_error(%s: %s)\n", where, text);
    XRPC_Backtrace_Throttle::print(XRPC_Backtrace_Throttle::internal_error);
    throw XRPC_Internal_Error(where);
}

void throw_logical_error(const char* where, const char* text)
{
    ESL_DEBUG_PRINT(0, "throw_logical_error(%s: %s)\n", where, text);
    XRPC_Backtrace_Throttle::print(XRPC_Backtrace_Throttle::logical_error);
    throw XRPC_Logical_Error(where);
}
