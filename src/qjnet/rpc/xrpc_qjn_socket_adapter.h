// Lets the RPC client run over an in-memory channel end as if it were a TCP
// socket. Every wait for the peer is bounded, and the first failure latches:
// the adapter then fails at once without touching the channel.
#pragma once

#include <atomic>
#include <cstddef>

#include "esl/esl_sync.h"
#include "qjnet/rpc/qjn_socket_event_pool.h"
#include "xrpc/xrpc_tcp_socket.h"

class QJN_Socket_Ptr;

class XRPC_QJN_Socket_Adapter : public XRPC_TCP_Socket, private QJN_Socket_Event_Pool_Base
{
public:
    // How long a call waits for the peer to send or to take bytes before it
    // fails and the channel is closed, so a live but silent peer never hangs
    // the caller.
    static constexpr int default_peer_timeout_ms = 60000;

    // socket is not owned and must outlive the adapter; the adapter receives
    // its events while it lives.
    explicit XRPC_QJN_Socket_Adapter(QJN_Socket_Ptr* socket, int peer_timeout_ms = default_peer_timeout_ms);
    ~XRPC_QJN_Socket_Adapter() override;
    XRPC_QJN_Socket_Adapter(const XRPC_QJN_Socket_Adapter&) = delete;
    XRPC_QJN_Socket_Adapter& operator=(const XRPC_QJN_Socket_Adapter&) = delete;

    // Each throws XRPC_Communication_Error on failure.
    size_t read(void* destination, size_t n) override;
    void read_exact(void* destination, size_t n) override;
    void write(const void* source, size_t n) override;
    void mark_sensitive() override;

    // Any thread.
    bool is_valid();
    // Each wait that begins from now on lasts at most ms: a caller that ends
    // the conversation does not wait the full time for its last answer.
    void set_peer_timeout_ms(int ms) { peer_timeout_ms_ = ms; }

private:
    // Network thread, under the end's mutex: only notes the events.
    void add_event(const t_qjn_pool_id& id, int mask) override;

    size_t read_some(const char* where, void* destination, size_t n);
    // Clears the noted events; those that come later wake wait_for.
    void forget_events();
    // False when the time-out passed without any of the events.
    bool wait_for(int mask);
    [[noreturn]] void fail(const char* where, int code);
    void check_valid(const char* where);

    // Serialises every read and write on the end.
    ESL_Thread_Mutex io_mutex_;
    QJN_Socket_Ptr* socket_;
    ESL_Thread_Mutex validity_mutex_;
    bool valid_;
    std::atomic<int> peer_timeout_ms_;
    // Guards the events noted since the last forget_events; the network
    // thread and the caller hold it briefly, many times per answer.
    ESL_Thread_Condition events_condition_{ESL_Lock_Wait::Spin_Then_Park};
    int events_;
};
