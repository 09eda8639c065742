// The only way the RPC runtime raises its errors: each thrower logs through
// the debug group "xrpc", prints the back-trace (at most one per error kind
// every 10 s, see XRPC_Backtrace_Throttle) and throws the matching XRPC_Error,
// so that every RPC failure leaves the same trail in the log.
#pragma once

#include <cstddef>

#include "esl/esl_types.h"

// Reading past the data: XRPC_XDR_Error "no_more_data".
[[noreturn]] void throw_stream_underflow(const char* where, size_t wanted, size_t available);
// Writing past the buffer: XRPC_XDR_Error "stream overflow".
[[noreturn]] void throw_stream_overflow(const char* where, size_t wanted, size_t available);
// A length or count above its limit: XRPC_XDR_Error "invalid_size".
[[noreturn]] void throw_invalid_size(const char* where, size_t size, size_t maximum);
// An unknown union discriminator: XRPC_XDR_Error "invalid_union", whose where
// is the type name.
[[noreturn]] void throw_invalid_union(const char* type_name, int discriminator);
// The peer rejected a call: XRPC_Selector_Error carrying the reply status.
[[noreturn]] void throw_selector_error(const char* where, const char* text, ESL_INT32 status);
// The transport failed: XRPC_Communication_Error. error is a system error
// number, positive or negated; negated ones are the expected kind (a peer
// going away) and log at level 2 instead of 0.
[[noreturn]] void throw_comm_error(const char* where, int error);
// A buffer could not be allocated: XRPC_Out_Of_Memory.
[[noreturn]] void throw_out_of_memory(const char* where, size_t size);
// A state the runtime cannot handle: XRPC_Internal_Error.
[[noreturn]] void throw_internal_error(const char* where, const char* text);
// The peer broke the protocol: XRPC_Logical_Error.
[[noreturn]] void throw_logical_error(const char* where, const char* text);
