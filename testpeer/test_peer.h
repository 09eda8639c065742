// The whole peer: the plain-TCP version check, the TLS tunnel acceptor with
// its receiving resolver, and the RPC server behind the tunnel's channels.
#pragma once

#include <memory>
#include <string>

#include "notification_queue.h"
#include "peer_context.h"
#include "rpc_tcp_listener.h"
#include "viewer_notifier.h"

class QJN_Srv;
class XRPC_LFTP_QJN_Server;

class Test_Peer
{
public:
    explicit Test_Peer(const Testpeer_Options& options);
    // Stops, if still running.
    ~Test_Peer();
    Test_Peer(const Test_Peer&) = delete;
    Test_Peer& operator=(const Test_Peer&) = delete;

    // Reads the users, sets up TLS (making the certificate on the first
    // start) and starts listening. Throws ESL_Exception on failure.
    void start();
    void stop();

    // Reaches the viewers over their tunnels; only while started.
    Viewer_Notifier& notifier() { return *notifier_; }
    // The state the control commands change.
    const Peer_Context& context() const { return context_; }
    int tunnel_port() const { return tunnel_port_; }
    int version_port() const { return version_check_.port(); }
    // The line printed once the peer is ready.
    std::string ready_line() const;

private:
    void start_tls();
    void start_tunnel();

    Peer_Context context_;
    RPC_TCP_Listener version_check_;
    std::unique_ptr<XRPC_LFTP_QJN_Server> rpc_;
    std::unique_ptr<QJN_Srv> srv_;
    std::unique_ptr<Viewer_Notifier> notifier_;
    std::unique_ptr<Notification_Queue> notifications_;
    int tunnel_port_ = 0;
};
