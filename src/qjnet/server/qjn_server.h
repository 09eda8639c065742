// A network server: a thread that owns handles and drives them. It waits on
// all their sockets at once, lets each ready handle read and write for a
// bounded time, runs the tunnels' keep-alive walk, and carries out the
// requests that other threads put into its queue. Its maps, lists and handles
// are touched only by its own thread.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "esl/esl_string.h"
#include "esl/esl_sync.h"
#include "esl/esl_thread.h"
#include "net/io_handle_set.h"
#include "net/ip_addr.h"
#include "qjnet/server/qjn_activity_list.h"
#include "qjnet/channels/qjn_address_resolver.h"
#include "qjnet/server/qjn_disconnect_notify_thread.h"
#include "qjnet/server/qjn_handle_counters.h"
#include "qjnet/channels/qjn_local_resolver.h"
#include "qjnet/server/qjn_request_queue.h"
#include "qjnet/server/qjn_server_host.h"

class QJN_channel_ctx;
class QJN_delivery_handle;
class QJN_event_handle;
class QJN_handle;
class QJN_Socket_Ptr;
class QJN_tunnel;
class XRPC_QJN_Server;

class QJN_Server : public ESL_Thread, public QJN_server_host
{
public:
    // Not started; a subclass starts the thread at the end of its
    // construction. local_resolver decides which channels the peer may open
    // here (none: every one is refused).
    QJN_Server(const char* thread_name, const char* own_hop, unsigned max_connections, QJN_handle_counters* counters,
               int input_timeout_ms, XRPC_QJN_Server* rpc_server, QJN_address_resolver resolver,
               std::unique_ptr<QJN_local_resolver> local_resolver);
    ~QJN_Server() override;

    // Connects a tunnel to the endpoint (blocking the caller up to timeout_ms)
    // and registers it here. Only from another thread than the server's own.
    // The tunnel's handle id, or a negative code. The callback is told of the
    // tunnel's end from a thread of its own, also of an end asked for and of
    // one at this server's deletion: an owner that may go before the network
    // layer's shut-down hands it through a QJN_disconnect_subscription.
    virtual int new_QJN_tunnel_safe(const char* name, const IP_Addr& endpoint, int timeout_ms,
                                    const QJN_disconnect_callback& callback);
    // Listens for tunnels on the local port, on every address unless local
    // names one; the acceptor's handle id or a negative code.
    virtual int new_QJN_tunnel_acceptor_safe(ESL_UINT16 port, unsigned max_connections, const IP_Addr* local = nullptr);
    // Listens for TCP channel ends on the local port.
    int new_QJN_local_acceptor_safe(ESL_UINT16 port);

    // Requests for other threads (see QJN_request_code).
    // -ENOTCONN when none was made or the server stops; else the new end's id.
    // The end previously in the slot is destroyed.
    int open_qjn_socket(const char* address, QJN_Socket_Ptr*& slot);
    void close_handle(int handle_id) override;
    void set_my_hop(const char* hop);
    void set_tunnel_name(int tunnel_id, const char* name);
    // Carried out on the server's next pass, without waking it: the tunnel
    // records the time itself, only its place in the output list waits.
    void touch(int tunnel_id) override;
    bool has_handle(int handle_id);
    // Returns once the server thread has carried out every request made
    // before this call (it serves them in order); whether the handle is
    // still registered then.
    bool wait_for_earlier_requests(int handle_id);
    void close_carrying_tunnel(int handle_id);
    int get_peer_endpoint(int handle_id, IP_Addr& endpoint);
    void print_report();
    // Takes over the caller's reference on the handle whatever the result.
    bool add_handle_safe(QJN_handle* handle, bool activate);
    // Any thread: change what the poll set watches on a descriptor.
    void add_event(int descriptor, unsigned long mask) override;
    void remove_event(int descriptor, unsigned long mask) override;

    // Server thread.
    int add_handle(QJN_handle* handle, bool activate) override;
    void defer(std::function<void()> work) override;
    void detach_handle(QJN_handle* handle);
    // shutdown, detach_handle, dispose_handle.
    void close_handle_now(QJN_handle* handle) override;
    virtual void transfer_handle(QJN_handle* handle, bool force);
    virtual void dispose_handle(QJN_handle* handle);
    virtual int on_add_tunnel(QJN_tunnel* tunnel);
    virtual void on_handshake_complete(QJN_tunnel* tunnel);
    // Registered tunnels first, then the pending ones; exact names.
    QJN_tunnel* find_tunnel(const ESL_String& name) override;
    QJN_handle* find_handle(int handle_id) override;
    QJN_tcp_local* find_tcp_local(const IP_Addr& local, const IP_Addr& peer) override;
    // The tunnel did input or output now: it moves to the front of that list.
    void note_input(QJN_tunnel* tunnel) override;
    void note_output(QJN_tunnel* tunnel) override;
    // Closes the oldest accepted tunnel still without its TLS handshake and
    // HELLO, so that a new connection can take its place; false when none.
    bool close_oldest_unfinished() override;
    // Prints the connections report to standard output.
    void print_connections_report() override;
    // The local end for a channel that the peer opens, or null (refused).
    // Called without the tunnel's lock, so that the end reaches the RPC
    // server outside it.
    QJN_delivery_handle* new_QJN_local_req(const ESL_String& addressee, QJN_channel_ctx* ctx) override;

    ESL_String own_hop() override;
    XRPC_QJN_Server* rpc_server() override;
    bool give_to_rpc_server(QJN_mem_local* end) override;
    // Any thread: no more channels go to the RPC server, which its owner
    // may then delete while this server still runs (it must, before
    // deleting it).
    void detach_rpc_server();
    const QJN_address_resolver& address_resolver() const override { return resolver_; }
    size_t buffer_size() const override;
    QJN_handle_counters* counters() const { return counters_; }
    int input_timeout_ms() const { return input_timeout_ms_; }
    // For tests: the handles registered here, the descriptors watched.
    size_t handle_count() const { return handles_.size(); }
    // Whether the calling thread is this server's own.
    bool on_server_thread() const;

protected:
    using Guard = std::lock_guard<ESL_Thread_Mutex>;

    void execute() override;
    void signal_stop_hook() override;
    // Posts a request; a synchronous one waits for the answer.
    void post_extern_request(t_extern_req request, bool wake = true);
    intptr_t send_extern_request(t_extern_req request);
    // Answers whatever is queued with -ENOTCONN and refuses later requests.
    void close_request_queue();
    // Connects and creates the tunnel; throws on failure.
    QJN_tunnel* connect_tunnel(const char* name, const IP_Addr& endpoint, int timeout_ms,
                               const QJN_disconnect_callback& callback, const char* log_name);
    int create_acceptor(ESL_UINT16 port, unsigned max_connections, bool tunnels, const IP_Addr* local = nullptr);
    // Pending tunnels (created by this server, handshaking elsewhere).
    QJN_tunnel* find_pending_tunnel(const ESL_String& name);
    QJN_tunnel* find_pending_tunnel(int handle_id);
    void add_pending(QJN_tunnel* tunnel);
    // Drops the pending reference; true when the tunnel was pending.
    bool remove_pending(QJN_tunnel* tunnel);
    void release_all_pending();
    // A close request for a handle this server does not drive (a pending
    // tunnel goes to the server that drives it).
    virtual void forward_close(int handle_id);

private:
    void run_pass();
    // The poll set's wait; after a pass with events it looks again without
    // sleeping for a short while first (as poll_spin_ allows).
    int wait_for_events(int timeout_ms);
    void handle_ready(int descriptor, unsigned long mask);
    void mark_connected(QJN_event_handle* handle);
    bool any_input_pending();
    void serve_pending_input();
    void run_deferred();
    void process_requests();
    bool carry_out(t_extern_req& request, intptr_t& result);
    intptr_t do_add_handle(t_extern_req& request);
    void do_close(int handle_id);
    void do_set_tunnel_name(int handle_id, const ESL_String& name);
    intptr_t do_open_qjn_socket(const ESL_String& address);
    intptr_t do_get_peer_endpoint(int handle_id, IP_Addr* endpoint);
    void do_close_carrying_tunnel(int handle_id);
    void do_touch(int handle_id);
    void keepalive();
    void close_overdue_handshakes();
    void log_activity(const char* list_name, QJN_activity_list& list);
    void count_handle(QJN_handle* handle, int step);
    void close_all_handles();

    ESL_String own_hop_;
    ESL_Thread_Mutex hop_mutex_;
    std::unique_ptr<IO_Handle_Set> poll_set_;
    QJN_address_resolver resolver_;
    std::unique_ptr<QJN_local_resolver> local_resolver_;
    std::unordered_map<int, QJN_event_handle*> handlers_;
    std::map<int, QJN_handle*> handles_;
    ESL_Thread_Mutex pending_mutex_;
    std::map<int, QJN_tunnel*> pending_;
    QJN_activity_list input_activity_;
    QJN_activity_list output_activity_;
    // Accepted tunnels registered here before their peer's HELLO, oldest
    // first: closed at the handshake deadline, or to make room at the
    // connection limit, so idle sockets cannot hold the limit.
    std::vector<QJN_tunnel*> unfinished_;
    QJN_Request_Queue requests_;
    std::vector<std::function<void()>> deferred_;
    // Guards the RPC server's pointer against its owner's detach while a
    // channel is handed over.
    ESL_Thread_Mutex rpc_mutex_;
    XRPC_QJN_Server* rpc_server_;
    QJN_handle_counters* counters_;
    int input_timeout_ms_;
    int listening_handles_ = 0;
    // The last pass handled events.
    bool last_pass_busy_ = false;
    ESL_Spin_Budget poll_spin_;
};
