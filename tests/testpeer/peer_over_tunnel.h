// A running test peer in a temporary data folder and our own connecting side
// with a loopback tunnel to it, as the viewer has one.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "qjnet/server/qjn_disconnect_notify_thread.h"
#include "test_peer.h"

class QJN_Srv;
class XRPC_QJN_Server;

class Peer_Over_Tunnel
{
public:
    // adjust may change the options before the peer starts; the ports are
    // free ones and the data folder is the temporary one. viewer_rpc serves
    // the channels the peer opens to the viewer; it must go before this.
    // on_disconnect is told when the tunnel goes down.
    explicit Peer_Over_Tunnel(const std::function<void(Testpeer_Options&)>& adjust = {},
                              XRPC_QJN_Server* viewer_rpc = nullptr, const QJN_disconnect_callback& on_disconnect = {});
    ~Peer_Over_Tunnel();
    Peer_Over_Tunnel(const Peer_Over_Tunnel&) = delete;
    Peer_Over_Tunnel& operator=(const Peer_Over_Tunnel&) = delete;

    // Our side's hop name, by which the peer addresses it.
    static const char* const viewer_name;
    // The connect and input time-out of a tunnel to the peer. The input
    // time-out holds for the tunnel's whole life, and the peer's heartbeats
    // come only every 5 s: far beyond any step of a test, as the viewer's own.
    static constexpr int tunnel_timeout_ms = 60000;

    Test_Peer& peer() { return *peer_; }
    QJN_Srv& viewer() { return *viewer_; }
    // True when the tunnel came up.
    bool connected() const { return tunnel_ >= 0; }
    // Our side's handle id of the tunnel; negative when it did not come up.
    int tunnel_handle() const { return tunnel_; }
    // Logs in through the client gate, as the viewer does before it uses
    // any other service; true when the login succeeded.
    bool log_in(const char* login = "demo", const char* password = "demo");
    const std::string& folder() const { return folder_; }

private:
    std::string folder_;
    std::unique_ptr<Test_Peer> peer_;
    std::unique_ptr<QJN_Srv> viewer_;
    int tunnel_ = -1;
};
