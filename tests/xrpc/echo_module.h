// A small hand-written served module, laid out as the protocol generator
// lays out its tables: module 42 with interface 1 "Echo" (members echo, add,
// one-way note, sink; member 0 and 5 are holes) and interface 2 "Nobody",
// whose factory yields no servant. Shared by the RPC tests, the fuzzer and
// the benchmark.
#pragma once

#include <mutex>
#include <vector>

#include "xrpc/xrpc_client_connection.h"
#include "xrpc/xrpc_message_header.h"
#include "xrpc/xrpc_module_def.h"

constexpr ESL_INT32 ECHO_MODULE_ID = 42;
constexpr ESL_UINT32 ECHO_INTERFACE_ID = 1;
constexpr ESL_UINT32 ECHO_HASH = 0x1234ABCD;
constexpr ESL_UINT32 NOBODY_INTERFACE_ID = 2;
constexpr ESL_UINT32 NOBODY_HASH = 0x0BAD0BAD;

constexpr ESL_UINT32 ECHO_CALL_ECHO = xrpc_call_id(ECHO_MODULE_ID, ECHO_INTERFACE_ID, 0, 1);
constexpr ESL_UINT32 ECHO_CALL_ADD = xrpc_call_id(ECHO_MODULE_ID, ECHO_INTERFACE_ID, 0, 2);
constexpr ESL_UINT32 ECHO_CALL_NOTE = xrpc_call_id(ECHO_MODULE_ID, ECHO_INTERFACE_ID, XRPC_CALL_ONE_WAY, 3);
constexpr ESL_UINT32 ECHO_CALL_SINK = xrpc_call_id(ECHO_MODULE_ID, ECHO_INTERFACE_ID, 0, 4);
constexpr ESL_UINT32 NOBODY_CALL_PING = xrpc_call_id(ECHO_MODULE_ID, NOBODY_INTERFACE_ID, 0, 1);

struct Add_Args
{
    ESL_INT32 a;
    ESL_INT32 b;
};
void XDR_Add_Args(XDR_Stream* stream, void* value);

// An unbounded byte block.
struct Blob
{
    ESL_UINT32 length;
    char* data;
};
void XDR_Blob(XDR_Stream* stream, void* value);

extern const XRPC_Module_Def echo_module;

// The servant of "Echo": one per dispatcher, deleted by release().
class Echo_Servant : public XRPC_Interface
{
public:
    Echo_Servant();
    ~Echo_Servant() override;

    void release() override { delete this; }

    // Wraps around like the peer's arithmetic, whatever the sender chose.
    ESL_INT32 add(ESL_INT32 a, ESL_INT32 b)
    {
        return static_cast<ESL_INT32>(static_cast<ESL_UINT32>(a) + static_cast<ESL_UINT32>(b));
    }
    void note(ESL_INT32 value);
    ESL_UINT32 sink(const Blob& blob) { return blob.length; }

    // What one-way notes arrived, across all servants; the serving thread
    // writes it while the test reads it.
    static std::vector<ESL_INT32> notes();
    static void clear_notes();
    static int live();
    static int created();

private:
    static std::mutex mutex_;
    static std::vector<ESL_INT32> notes_;
    static int live_;
    static int created_;
};
