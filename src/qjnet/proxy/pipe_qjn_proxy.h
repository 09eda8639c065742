// Lets a local program that speaks only to a Unix-domain socket reach a
// service behind the tunnel: every connection accepted on the socket becomes a
// channel to one fixed address, and one thread relays bytes both ways.
#pragma once

#include <atomic>
#include <vector>

#include "esl/esl_hash_map.h"
#include "esl/esl_string.h"
#include "esl/esl_sync.h"
#include "esl/esl_thread.h"
#include "net/poll_handle_set.h"
#include "qjnet/proxy/pipe_ctx.h"
#include "qjnet/proxy/private_unix_listener.h"
#include "qjnet/rpc/qjn_socket_event_pool.h"

class QJN_Server;

class PipeQJN_Proxy : public QJN_Socket_Event_Pool_Base, public ESL_Thread
{
public:
    // Listens at socket_path (see Private_Unix_Listener) and opens its
    // channels through server to destination, an address without buffering
    // rule, and starts the thread. Throws ESL_Exception when the listener cannot be made.
    PipeQJN_Proxy(QJN_Server* server, const char* destination, const char* socket_path);
    // Stops the thread, ends every relay, and removes the socket file.
    ~PipeQJN_Proxy() override;

    // Network server's thread: queues the end's events and wakes the proxy.
    void add_event(const t_qjn_pool_id& id, int mask) override;

    const ESL_String& socket_path() const { return listener_.path(); }
    // Relays now open; for tests, from any thread.
    size_t relay_count();

protected:
    void execute() override;
    void signal_stop_hook() override;

private:
    struct Pending_Event
    {
        t_qjn_pool_id id;
        int mask;
    };

    int process_qjn_events();
    void serve_channel_events();
    void serve_ready_descriptors();
    void handle_unix_socket_connected();
    void handle_relay_descriptor(int descriptor, unsigned long mask);
    // Moves channel input to the local connection for as long as both take
    // it; false when the relay must end.
    bool relay_from_channel(PipeCtx& relay);
    void end_relay(PipeCtx& relay);
    void open_channel(PipeCtx* relay);

    QJN_Server* server_;
    ESL_String destination_;
    Private_Unix_Listener listener_;
    Poll_Handle_Set poll_set_;
    ESL_Hash_Map<int, PipeCtx> relays_;
    ESL_Thread_Mutex mutex_;
    std::vector<Pending_Event> pending_events_;
    std::atomic<size_t> relay_count_{0};
};

// Builds the proxy on the process's current main server and starts it.
// Throws ESL_Exception when there is no server or no listener.
PipeQJN_Proxy* pipe2qjn_proxy_create(const char* destination, const char* socket_path);
// The same, logging the failure and returning null instead of throwing.
PipeQJN_Proxy* pipe2qjn_proxy_try_create(const char* destination, const char* socket_path);
// Deletes the proxy when given.
void pipe2qjn_proxy_close(PipeQJN_Proxy* proxy);
