// The program's RPC server for calls that peers make on the channels they
// open to it: leader/followers workers take turns waiting on one event pool
// over every in-memory channel end, read requests without blocking and
// dispatch each whole request to the registered modules.
#pragma once

#include <unordered_map>
#include <vector>

#include "esl/esl_lf_thread_pool.h"
#include "esl/esl_sync.h"
#include "qjnet/rpc/qjn_socket_event_pool_impl.h"
#include "qjnet/rpc/xrpc_qjn_server.h"

class qjn_lftp_xrpc_client;

class XRPC_LFTP_QJN_Server : public ESL_LF_Thread_Pool_Manager, public XRPC_QJN_Server
{
public:
    // Registers the modules in order and starts the workers ("lftp_worker").
    // max_conn only sizes the handler table; it does not limit the ends.
    // user_value reaches every servant through its upcall context.
    XRPC_LFTP_QJN_Server(unsigned threads, unsigned max_conn, const std::vector<const XRPC_Module_Def*>& modules,
                         void* user_value = nullptr);
    // Stops and joins the workers, then closes every end still served.
    ~XRPC_LFTP_QJN_Server() override;

    // Only ends added later serve the module.
    int register_module(const XRPC_Module_Def* definition) override;
    // Serves the end from now on; takes over the caller's reference.
    int add_socket(QJN_Socket_Ptr* socket) override;
    // Closes the end with that handle id, when it is served here.
    void shutdown_socket(int handle_id);

    // The ends served now.
    size_t handler_count();

protected:
    int handle_events(unsigned worker_index) override;
    void on_stop() override;

private:
    // Whether a request was taken (and handed to this worker).
    bool handle_ready(const QJN_Socket_Event_Pool::Ready& ready);
    bool serve_before_close(qjn_lftp_xrpc_client* handler);
    void handle_output(qjn_lftp_xrpc_client* handler);
    void process_request(qjn_lftp_xrpc_client* handler);
    void finish_request(qjn_lftp_xrpc_client* handler, int processed);
    // Under the server mutex; the last reference goes with the mutex released.
    void remove_handler(qjn_lftp_xrpc_client* handler);
    qjn_lftp_xrpc_client* find_handler(int handle_id);

    // Recursive; taken before the pool's mutex, never after it.
    ESL_Thread_Mutex mutex_;
    QJN_Socket_Event_Pool pool_;
    std::vector<const XRPC_Module_Def*> modules_;
    void* user_value_;
    // Each entry holds a reference on its handler.
    std::unordered_map<int, qjn_lftp_xrpc_client*> handlers_;
};

// The server with the modules of a null-terminated list; delete it to stop it.
XRPC_LFTP_QJN_Server* xrpc_lftp_qjn_server_create(unsigned threads, unsigned max_conn,
                                                  const XRPC_Module_Def* const* modules);
