// The end of a tunnel channel inside this program: the tunnel delivers the
// channel's input into it on the server thread, and one application thread
// reads and writes it through QJN_Socket_Ptr, under the end's own mutex.
#pragma once

#include <cstddef>
#include <mutex>
#include <string>

#include "esl/esl_sync.h"
#include "esl/esl_types.h"
#include "qjnet/rpc/mem_chunk_stream.h"
#include "qjnet/server/qjn_handle.h"
#include "qjnet/channels/qjn_single_channel_handle.h"
#include "qjnet/channels/qjn_socket_ptr.h"

class QJN_server_host;

class QJN_mem_local : public QJN_single_channel_handle, public QJN_handle, public QJN_Socket_Ptr
{
public:
    // Held, with a count of 1 for the server's handle map. host receives the
    // close request and gives the output cache limit.
    QJN_mem_local(QJN_channel_ctx* ctx, QJN_server_host* host);
    ~QJN_mem_local() override;

    // Delivery side, called by the tunnel on the server thread.
    void hold_input() override;
    void unhold_input() override;
    int deliver(int channel_id, const void* data, size_t length) override;
    // Stores the bytes; the reader wakes in input_delivered.
    int deliver_in_pass(int channel_id, const void* data, size_t length) override;
    void input_delivered() override;
    void window_adjust(int channel_id, ESL_UINT32 bytes_consumed) override {}
    void unlink(int channel_id) override;
    // Keeps the unread input readable, then unlinks.
    void channel_removed(int channel_id) override;
    QJN_handle* cast_QJN_handle() override { return this; }
    bool get_channel_info(int& state, int& peer_channel_id, QJN_tunnel*& tunnel) override;

    QJN_delivery_handle* cast_QJN_delivery_handle() override { return this; }
    void shutdown() override { close(); }

    // Application side.
    int send(const void* data, size_t length) override;
    size_t recv(void* buffer, size_t size) override;
    void recv_exact(void* buffer, size_t size) override;
    int recv_nonblocking(void* buffer, size_t size) override;
    int send_nonblocking(const void* data, size_t length) override;
    void mark_sensitive() override;
    void destroy() override;
    void close() override;
    void set_event_pool(const t_qjn_pool_id& id, QJN_Socket_Event_Pool_Base* pool) override;
    int qjn_handle() override { return handle_id(); }
    ESL_String pool_key_text() override;
    bool has_input() override;
    bool output_above_watermark() override;
    std::shared_ptr<QJN_tunnel_budget> tunnel_budget() override;

    // The host that registered the end; cleared by close.
    QJN_server_host* host() const { return host_; }

private:
    enum class Cache_Result
    {
        Bypass, // no cache, or an empty one while the end may send
        Cached, // the rest went into the cache
        Full,   // the cache would reach the buffer limit
        Failed  // the chunk monitor refused memory
    };

    // Runs call with the end's mutex released and a reference held on the tunnel.
    template <class Call>
    auto call_tunnel(QJN_tunnel* tunnel, Call call);
    Cache_Result cache_rest(const char* data, size_t left);
    // Throws ENOTCONN when the channel goes while waiting.
    void wait_while_held();
    // Sets the hold flag and offers the bytes to the tunnel; the count taken
    // or a negative code. The flag is cleared when everything was taken.
    int deliver_to_tunnel(const char* data, size_t length);
    int flush_cache();
    int read_input(void* buffer, size_t size);
    int store_input(const void* data, size_t length);
    // Posts the event and wakes the waiters, releasing the lock first.
    void wake_waiters(std::unique_lock<ESL_Thread_Condition>& lock, int event);
    // Forgets the context, wakes the waiters and ends the server's part.
    void detach(bool keep_input);
    // Takes over what the channel received and nobody read.
    void keep_unread_input();
    int move_local_window(size_t consumed);
    void post_event(int mask);
    mem_chunk_stream* output_cache() const;
    [[noreturn]] void throw_error(int code) const;

    // The tunnel's server thread stores input and returns window under it
    // while the application's thread reads and sends: both hold it briefly.
    ESL_Thread_Condition cond_{ESL_Lock_Wait::Spin_Then_Park};
    // What the peer sent before the channel closed and the application has
    // not read yet: still handed out, like the data before a TCP stream's end.
    std::string unread_;
    bool hold_;
    ESL_UINT64 pending_window_;
    QJN_Socket_Event_Pool_Base* event_pool_;
    t_qjn_pool_id pool_id_;
    QJN_server_host* host_;
    size_t buffer_limit_;
};
