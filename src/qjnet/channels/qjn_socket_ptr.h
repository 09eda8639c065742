// The application's socket-like view of an in-memory channel end: blocking
// and non-blocking send and receive, close, and event-pool hooks.
#pragma once

#include <cstddef>
#include <memory>

#include "esl/esl_string.h"
#include "qjnet/rpc/qjn_socket_event_pool.h"

class QJN_tunnel_budget;

class QJN_Socket_Ptr
{
public:
    virtual ~QJN_Socket_Ptr() = default;

    // Sends everything, waiting while the channel is held; returns 0. Throws
    // Socket_Error (ENOTCONN, or the tunnel's error).
    virtual int send(const void* data, size_t length) = 0;
    // Waits for input; at least 1 byte. Throws Socket_Error.
    virtual size_t recv(void* buffer, size_t size) = 0;
    // Fills the whole buffer. Throws Socket_Error.
    virtual void recv_exact(void* buffer, size_t size) = 0;
    // The count read, -EAGAIN when nothing is buffered, or -ENOTCONN.
    virtual int recv_nonblocking(void* buffer, size_t size) = 0;
    // The count taken (sent or cached), or a negative code.
    virtual int send_nonblocking(const void* data, size_t length) = 0;
    // Closes the end and gives back the application's reference: the
    // pointer must not be used afterwards.
    virtual void destroy() = 0;
    virtual void close() = 0;
    virtual void set_event_pool(const t_qjn_pool_id& id, QJN_Socket_Event_Pool_Base* pool) = 0;
    virtual int qjn_handle() = 0;
    // The pool id's idx as decimal text.
    virtual ESL_String pool_key_text() = 0;
    virtual bool has_input() = 0;
    // True when closed, or when the output cache holds half the buffer limit or more.
    virtual bool output_above_watermark() = 0;
    // What the carrying tunnel's channels may hold together; none for an
    // end without a tunnel.
    virtual std::shared_ptr<QJN_tunnel_budget> tunnel_budget() { return nullptr; }
    // The bytes carried from now on can hold a secret: the end's buffers are
    // wiped once used.
    virtual void mark_sensitive() {}
};
