#include "xrpc/xrpc_tcp_client_connection.h"

#include <cerrno>
#include <cstdint>
#include <mutex>

#include "esl/esl_debug_group.h"
#include "xrpc/xrpc_errors.h"
#include "xrpc/xrpc_wipe.h"

ESL_DEBUG_GROUP(xrpc)

namespace {

// Log lines name the connection by the low bits of its address.
unsigned log_id(const void* connection)
{
    return static_cast<unsigned>(reinterpret_cast<uintptr_t>(connection));
}

const char* reply_error_text(ESL_INT32 status)
{
    switch (static_cast<reply_status>(status))
    {
    case reply_status::INVALID_MODULE: return "XRPC reply error: Invalid module";
    case reply_status::INVALID_INTERFACE: return "XRPC reply error: Invalid interface";
    case reply_status::INVALID_MEMBER: return "XRPC reply error: Invalid member";
    case reply_status::INVALID_HASH: return "XRPC reply error: Invalid hash";
    case reply_status::GARBAGE_ARG: return "XRPC reply error: Garbage argument";
    default: return "XRPC reply error: Invalid status in response";
    }
}

} // namespace

void XRPC_TCP_Client_Connection::Request_Writer::start_request()
{
    pending_.clear();
    wrote_ = false;
}

void XRPC_TCP_Client_Connection::Request_Writer::write(const void* source, size_t n)
{
    const unsigned char* from = static_cast<const unsigned char*>(source);
    if (sensitive_)
        xrpc_reserve_wiped(&pending_, pending_.size() + n);
    pending_.insert(pending_.end(), from, from + n);
    if (pending_.size() >= flush_size)
        flush();
}

// A write that throws may still have sent part of its bytes, so the attempt
// counts, not its success.
void XRPC_TCP_Client_Connection::Request_Writer::flush()
{
    if (pending_.empty())
        return;
    wrote_ = true;
    struct Emptier
    {
        Request_Writer& writer;
        ~Emptier() { writer.discard(); }
    } emptier{*this};
    socket_->write(pending_.data(), pending_.size());
}

void XRPC_TCP_Client_Connection::Request_Writer::discard()
{
    if (sensitive_)
        xrpc_wipe_vector(&pending_);
    pending_.clear();
}

void XRPC_TCP_Client_Connection::Request_Writer::mark_sensitive()
{
    sensitive_ = true;
    socket_->mark_sensitive();
}

XRPC_TCP_Client_Connection::XRPC_TCP_Client_Connection(XRPC_TCP_Socket* socket)
    : writer_(socket), stream_(&writer_), xid_(0), broken_(false)
{}

ESL_INT32 XRPC_TCP_Client_Connection::call(ESL_INT32 call_id, ESL_UINT32 hash, void* result, XDR_Proc result_coder,
                                           void* arguments, XDR_Proc argument_coder, ESL_UINT32 flags)
{
    static const char where[] = "XRPC_TCP_Client_Connection::call";
    std::lock_guard<ESL_Thread_Mutex> lock(mutex_);
    if (broken_)
        throw_comm_error(where, -ENOTCONN);

    xrpc_header header{};
    header.xid = ++xid_;
    header.msg_type = static_cast<ESL_INT32>(msg_type::REQUEST_WITH_HASH);
    header.call_id = static_cast<ESL_UINT32>(call_id);
    header.hash = hash;
    if (flags & SENSITIVE)
        mark_sensitive();
    send_request(header, arguments, argument_coder);

    if (!(flags & ONE_WAY))
    {
        // The reply is decoded by now, or never will be: its bytes need not wait for the next call to go.
        struct Reply_Dropper
        {
            XRPC_TCP_Stream& stream;
            ~Reply_Dropper()
            {
                if (stream.sensitive())
                    stream.drop_loaded_record();
            }
        } dropper{stream_};
        read_reply(header.call_id, hash, result, result_coder);
    }
    return 0;
}

// Once a call has carried a secret the connection stays careful: every later
// request and reply on it is wiped too, which costs little on a connection
// that carries sign-in calls.
void XRPC_TCP_Client_Connection::mark_sensitive()
{
    if (stream_.sensitive())
        return;
    writer_.mark_sensitive();
    stream_.mark_sensitive();
}

// A request that fails halfway is dropped; if some of it already left, the
// stream of records on the wire is beyond repair.
void XRPC_TCP_Client_Connection::send_request(const xrpc_header& header, void* arguments, XDR_Proc argument_coder)
{
    xrpc_header request = header;
    writer_.start_request();
    try
    {
        XDR_Stream* out = stream_.output_coder();
        XDR_xrpc_header(out, &request);
        argument_coder(out, arguments);
        stream_.end_of_record();
        writer_.flush();
    }
    catch (...)
    {
        stream_.drop_unsent_output();
        writer_.discard();
        if (writer_.wrote())
        {
            broken_ = true;
            ESL_DEBUG_PRINT(0, "TCPC.0x%x, request 0x%x broken off after part of it was sent\n", log_id(this),
                            request.xid);
        }
        throw;
    }
}

void XRPC_TCP_Client_Connection::read_reply(ESL_UINT32 call_id, ESL_UINT32 hash, void* result, XDR_Proc result_coder)
{
    xrpc_header header{};
    read_matching_header(&header);
    if (header.msg_type != static_cast<ESL_INT32>(msg_type::REPLY))
        throw_logical_error("XRPC_TCP_Client_Connection::call", "invalid XRPC packet type");
    if (header.status != static_cast<ESL_INT32>(reply_status::SUCCESS))
        throw_reply_error(header.status, call_id, hash);
    result_coder(stream_.input_coder(), result);
}

// Replies to earlier calls (whose caller gave up on an exception) are
// skipped; the xid only resynchronises, it does not demultiplex.
void XRPC_TCP_Client_Connection::read_matching_header(xrpc_header* header)
{
    for (;;)
    {
        stream_.skip_record();
        *header = xrpc_header{};
        XDR_xrpc_header(stream_.input_coder(), header);
        if (header->xid == xid_)
            return;
        ESL_DEBUG_PRINT(1, "TCPC.0x%x, invalid xid 0x%x received, expected 0x%x\n", log_id(this), header->xid, xid_);
    }
}

void XRPC_TCP_Client_Connection::throw_reply_error(ESL_INT32 status, ESL_UINT32 call_id, ESL_UINT32 hash)
{
    const char* text = reply_error_text(status);
    ESL_DEBUG_PRINT(0, "TCPC.0x%x, %s (%d), call_id 0x%x, hash 0x%x\n", log_id(this), text, status, call_id, hash);
    throw_selector_error("XRPC_TCP_Client_Connection::call", text, status);
}
