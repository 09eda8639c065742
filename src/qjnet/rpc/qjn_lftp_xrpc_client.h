// One channel end served by the RPC server over channels: reads requests
// without blocking into its own asynchronous stream, dispatches them to the
// registered modules and writes the replies back. It caps the memory its
// stream may hold, and charges it to the carrying tunnel's budget, so one
// peer cannot exhaust the process.
#pragma once

#include <atomic>
#include <memory>
#include <sys/types.h>
#include <vector>

#include "qjnet/rpc/qjn_socket_event_pool.h"
#include "xrpc/xrpc_async_io.h"
#include "xrpc/xrpc_async_stream_allocator.h"

class QJN_Socket_Ptr;
class QJN_tunnel_budget;
class XRPC_Async_Stream;
class XRPC_Server_Dispatcher;
struct XRPC_Module_Def;

class qjn_lftp_xrpc_client : public XRPC_Async_IO, public XRPC_Async_Stream_Allocator
{
public:
    enum State
    {
        S_IDLE = 0,
        S_BUSY = 2,
        S_DEAD = 4
    };

    // The most that one end's stream may hold at once.
    static constexpr size_t memory_cap = 33554432;
    // The chunk every stream starts with and keeps between requests.
    static constexpr size_t first_chunk = 2000;

    // Takes over socket (given back with destroy, after the end has left the
    // event pool); the reference count starts at 1.
    qjn_lftp_xrpc_client(QJN_Socket_Ptr* socket, const t_qjn_pool_id& id,
                         const std::vector<const XRPC_Module_Def*>& modules, void* user_value);
    qjn_lftp_xrpc_client(const qjn_lftp_xrpc_client&) = delete;
    qjn_lftp_xrpc_client& operator=(const qjn_lftp_xrpc_client&) = delete;

    // The stream's first chunk; throws XRPC_Out_Of_Memory when refused.
    void allocate_first_chunk();
    void add_ref();
    // The last release deletes the handler.
    void release();

    // The server's mutex guards the state.
    State state() const { return state_; }
    void set_state(State state) { state_ = state; }
    static bool is_busy(State state) { return state == S_BUSY; }
    // The peer closed the channel; requests it sent before are still served.
    bool peer_closed() const { return peer_closed_; }
    void set_peer_closed() { peer_closed_ = true; }
    const t_qjn_pool_id& pool_id() const { return id_; }

    // Negative on failure, 0 when a whole request is in, positive while
    // bytes are missing.
    ssize_t handle_input();
    // Negative on failure, 0 when the reply is out, positive while bytes remain.
    ssize_t handle_output();
    // 1 when a reply waits to be written, 0 for none, -1 when the request
    // failed and the end was closed.
    int process_message();
    bool has_more_data();
    void close_socket();
    size_t memory_in_use() const { return mem_size_; }

    ssize_t read(void* destination, size_t n) override;
    ssize_t write(const void* source, size_t n) override;
    void* allocate(size_t size) override;
    void deallocate(void* chunk, size_t size) override;

private:
    ~qjn_lftp_xrpc_client() override;

    std::atomic<int> references_;
    t_qjn_pool_id id_;
    State state_;
    bool peer_closed_ = false;
    QJN_Socket_Ptr* socket_;
    // Both give memory back through this object, so they go before it.
    std::unique_ptr<XRPC_Async_Stream> stream_;
    std::unique_ptr<XRPC_Server_Dispatcher> dispatcher_;
    size_t mem_size_;
    // Shared with the tunnel's other channels; none for an end without a tunnel.
    std::shared_ptr<QJN_tunnel_budget> budget_;
    void* user_value_;
};
