/*
 * Serves a small RPC module from constant tables: a call's interface and member numbers index the
 * tables, and the skeleton found there decodes the arguments, calls the servant and encodes the
 * reply. Echo_Servant keeps its notes and instance counts in static members shared by all
 * servants, so one mutex guards them against the serving and test threads. Skeletons whose
 * arguments own memory free it on both the normal and the throwing path.
 */
#include "echo_module.h"

#include "xrpc/xdr_stream_free.h"
#include "xrpc/xrpc_server_connection.h"

std::mutex Echo_Servant::mutex_;
std::vector<ESL_INT32> Echo_Servant::notes_;
int Echo_Servant::live_ = 0;
int Echo_Servant::created_ = 0;

Echo_Servant::Echo_Servant()
{
    std::lock_guard<std::mutex> lock(mutex_);
    ++live_;
    ++created_;
}

Echo_Servant::~Echo_Servant()
{
    std::lock_guard<std::mutex> lock(mutex_);
    --live_;
}

void Echo_Servant::note(ESL_INT32 value)
{
    std::lock_guard<std::mutex> lock(mutex_);
    notes_.push_back(value);
}

std::vector<ESL_INT32> Echo_Servant::notes()
{
    std::lock_guard<std::mutex> lock(mutex_);
    // The returned copy is made before the lock is released, so the caller can walk it while new
    // notes arrive.
    return notes_;
}

void Echo_Servant::clear_notes()
{
    std::lock_guard<std::mutex> lock(mutex_);
    notes_.clear();
}

int Echo_Servant::live()
{
    std::lock_guard<std::mutex> lock(mutex_);
    return live_;
}

int Echo_Servant::created()
{
    std::lock_guard<std::mutex> lock(mutex_);
    return created_;
}

void XDR_Add_Args(XDR_Stream* stream, void* value)
{
    Add_Args* args = static_cast<Add_Args*>(value);
    // The order of these calls is the wire order: a comes first, then b, for encoding and decoding
    // alike.
    stream->XDR_int32(&args->a);
    stream->XDR_int32(&args->b);
}

void XDR_Blob(XDR_Stream* stream, void* value)
{
    Blob* blob = static_cast<Blob*>(value);
    // The limit is the largest 32-bit value, so no length the field can hold exceeds it.
    stream->XDR_bytes(&blob->data, &blob->length, 0xFFFFFFFFu);
}

namespace {

Echo_Servant* echo(XRPC_Interface* servant)
{
    // The unchecked cast relies on the Echo table entry pairing these skeletons with
    // create_echo_servant.
    return static_cast<Echo_Servant*>(servant);
}

// Stubs as the generator writes them: arguments are decoded into zeroed
// values and freed whatever happens.
void echo_skel_echo(XRPC_Server_Connection* connection, XRPC_Interface*, const XRPC_Interface_Def*)
{
    char* text = nullptr;
    try
    {
        connection->get_args(XDR_wrapstring, &text);
        connection->send_reply(XDR_wrapstring, &text);
    }
    catch (...)
    {
        XDR_Free(&text, XDR_wrapstring);
        throw;
    }
    // Freed only after send_reply, which encodes from this same string.
    XDR_Free(&text, XDR_wrapstring);
}

void echo_skel_add(XRPC_Server_Connection* connection, XRPC_Interface* servant, const XRPC_Interface_Def*)
{
    // Two plain integers own no memory, so no cleanup is needed if decoding throws.
    Add_Args args{};
    connection->get_args(XDR_Add_Args, &args);
    ESL_INT32 sum = echo(servant)->add(args.a, args.b);
    connection->send_reply(XDR_int32, &sum);
}

void echo_skel_note(XRPC_Server_Connection* connection, XRPC_Interface* servant, const XRPC_Interface_Def*)
{
    ESL_INT32 value = 0;
    connection->get_args(XDR_int32, &value);
    // A one-way call ends here without send_reply; the table marks this member with 1.
    echo(servant)->note(value);
}

void echo_skel_sink(XRPC_Server_Connection* connection, XRPC_Interface* servant, const XRPC_Interface_Def*)
{
    Blob blob{};
    try
    {
        connection->get_args(XDR_Blob, &blob);
        ESL_UINT32 length = echo(servant)->sink(blob);
        connection->send_reply(XDR_u_int32, &length);
    }
    catch (...)
    {
        XDR_Free(&blob, XDR_Blob);
        throw;
    }
    XDR_Free(&blob, XDR_Blob);
}

void nobody_skel_ping(XRPC_Server_Connection* connection, XRPC_Interface*, const XRPC_Interface_Def*)
{
    connection->send_reply(XDR_void, nullptr);
}

XRPC_Interface* create_echo_servant(XRPC_Server_Dispatcher*)
{
    return new Echo_Servant;
}

XRPC_Interface* create_no_servant(XRPC_Server_Dispatcher*)
{
    return nullptr;
}

// The position is the member number: ECHO_CALL_ADD carries 2 and finds echo_skel_add at index 2.
const XRPC_Member_Def echo_members[] = {
    {nullptr, 0, nullptr},       {echo_skel_echo, 0, "echo"}, {echo_skel_add, 0, "add"},
    {echo_skel_note, 1, "note"}, {echo_skel_sink, 0, "sink"}, {nullptr, 0, nullptr},
};

const XRPC_Member_Def nobody_members[] = {
    {nullptr, 0, nullptr},
    {nobody_skel_ping, 0, "ping"},
};

// The leading number is the length of the member table, holes included: 6 for Echo, 2 for Nobody.
// It must change along with the table.
const XRPC_Interface_Def echo_interfaces[] = {
    {0, nullptr, nullptr, 0, nullptr},
    {6, create_echo_servant, echo_members, ECHO_HASH, "Echo"},
    {2, create_no_servant, nobody_members, NOBODY_HASH, "Nobody"},
};

} // namespace

const XRPC_Module_Def echo_module = {XRPC_MODULE_DEF_MAGIC, ECHO_MODULE_ID, 3, echo_interfaces, "Echo_Module"};
