// The exception tree of the base library, the RPC runtime and the network code,
// thrown and caught by value. No class here has virtual operations: the message
// is read directly, and a catch by ESL_Exception keeps it.
#pragma once

#include "esl/esl_string.h"

class ESL_Exception
{
public:
    // The message is built by the base library's formatter; outside text is
    // never a format: pass it as ESL_Exception("%s", text).
    explicit ESL_Exception(const char* format, ...);
    explicit ESL_Exception(const ESL_String& message) : message_(message) {}

    const char* message() const { return message_.c_str(); }

protected:
    ESL_Exception() = default;

private:
    ESL_String message_;
};

static_assert(sizeof(ESL_Exception) == sizeof(ESL_String), "an exception is one string");

// Thrown when the system allocator fails even after the string manager's pools
// were given back. Its message is empty, so making it allocates nothing.
class ESL_Out_Of_Memory : public ESL_Exception
{
public:
    ESL_Out_Of_Memory() = default;
};

// An RPC failure: the message is the fixed word of its kind, where names the
// operation that failed; details go only to the log.
class XRPC_Error : public ESL_Exception
{
public:
    // A constant text, neither copied nor freed.
    const char* where() const { return where_; }

protected:
    XRPC_Error(const char* word, const char* where);

private:
    const char* where_;
};

// A coding error: data too short, size above its limit, unknown union arm,
// output buffer full. Its word tells which.
class XRPC_XDR_Error : public XRPC_Error
{
public:
    static constexpr const char* no_more_data = "no_more_data";
    static constexpr const char* stream_overflow = "stream overflow";
    static constexpr const char* invalid_size = "invalid_size";
    static constexpr const char* invalid_union = "invalid_union";

    XRPC_XDR_Error(const char* word, const char* where) : XRPC_Error(word, where) {}
};

// The peer rejected a call; status is the reply status.
class XRPC_Selector_Error : public XRPC_Error
{
public:
    XRPC_Selector_Error(const char* where, ESL_INT32 status) : XRPC_Error("selector_error", where), status_(status) {}

    ESL_INT32 status() const { return status_; }

private:
    ESL_INT32 status_;
};

// The transport failed or is closed.
class XRPC_Communication_Error : public XRPC_Error
{
public:
    explicit XRPC_Communication_Error(const char* where) : XRPC_Error("communication_error", where) {}
};

// A buffer could not be allocated.
class XRPC_Out_Of_Memory : public XRPC_Error
{
public:
    explicit XRPC_Out_Of_Memory(const char* where) : XRPC_Error("out_of_memory", where) {}
};

// The runtime met a state it cannot handle, such as an interface without a servant.
class XRPC_Internal_Error : public XRPC_Error
{
public:
    explicit XRPC_Internal_Error(const char* where) : XRPC_Error("internal_error", where) {}
};

// The peer broke the protocol, such as an unexpected message type.
class XRPC_Logical_Error : public XRPC_Error
{
public:
    explicit XRPC_Logical_Error(const char* where) : XRPC_Error("logical_error", where) {}
};
