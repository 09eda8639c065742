// The RPC client over a blocking byte socket: each call is one record-marked
// request and, unless it is one-way, one reply. One mutex is held for the
// whole call, so a connection has at most one outstanding request.
#pragma once

#include <vector>

#include "esl/esl_sync.h"
#include "xrpc/xrpc_client_connection.h"
#include "xrpc/xrpc_message_header.h"
#include "xrpc/xrpc_tcp_socket.h"
#include "xrpc/xrpc_tcp_stream.h"

class XRPC_TCP_Client_Connection : public XRPC_Client_Connection
{
public:
    // The socket stays with its owner and must outlive the connection.
    explicit XRPC_TCP_Client_Connection(XRPC_TCP_Socket* socket);
    XRPC_TCP_Client_Connection(const XRPC_TCP_Client_Connection&) = delete;
    XRPC_TCP_Client_Connection& operator=(const XRPC_TCP_Client_Connection&) = delete;

    ESL_INT32 call(ESL_INT32 call_id, ESL_UINT32 hash, void* result, XDR_Proc result_coder, void* arguments,
                   XDR_Proc argument_coder, ESL_UINT32 flags) override;

    // True once part of a request went out and the rest could not follow:
    // the peer would read the next request as the tail of the broken one, so
    // every later call fails with XRPC_Communication_Error.
    bool broken() const { return broken_; }

private:
    // Sits between the stream and the socket: gathers the fragments of one
    // request so that they leave in as few writes as possible, and notes
    // whether any byte of the request may have reached the peer.
    class Request_Writer : public XRPC_TCP_Socket
    {
    public:
        // Gathered fragments leave once they pass this size, and at the end.
        static constexpr size_t flush_size = 64 * 1024;

        explicit Request_Writer(XRPC_TCP_Socket* socket) : socket_(socket) {}

        size_t read(void* destination, size_t n) override { return socket_->read(destination, n); }
        void read_exact(void* destination, size_t n) override { socket_->read_exact(destination, n); }
        void write(const void* source, size_t n) override;

        void start_request();
        void flush();
        // Forgets what was gathered and not yet written.
        void discard();
        bool wrote() const { return wrote_; }
        void mark_sensitive() override;

    private:
        XRPC_TCP_Socket* socket_;
        std::vector<unsigned char> pending_;
        bool wrote_ = false;
        bool sensitive_ = false;
    };

    void send_request(const xrpc_header& header, void* arguments, XDR_Proc argument_coder);
    void mark_sensitive();
    void read_reply(ESL_UINT32 call_id, ESL_UINT32 hash, void* result, XDR_Proc result_coder);
    void read_matching_header(xrpc_header* header);
    [[noreturn]] void throw_reply_error(ESL_INT32 status, ESL_UINT32 call_id, ESL_UINT32 hash);

    ESL_Thread_Mutex mutex_;
    Request_Writer writer_;
    XRPC_TCP_Stream stream_;
    ESL_UINT32 xid_;
    bool broken_;
};
