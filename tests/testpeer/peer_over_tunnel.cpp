/*
 * Runs a test peer and a viewer side in one process, joined by a loopback tunnel, with the peer's
 * data and the viewer's pins in one temporary folder that the destructor removes.
 */
#include "peer_over_tunnel.h"

#include <cstdlib>
#include <filesystem>

#include "esl/esl_exception.h"
#include "gate_client.h"
#include "ipc/login_types.h"
#include "net/ip_addr.h"
#include "qjnet/server/qjn_srv.h"
#include "qjnet/tls/tls_settings.h"
#include "common/temp_folder.h"

Peer_Over_Tunnel::Peer_Over_Tunnel(const std::function<void(Testpeer_Options&)>& adjust, XRPC_QJN_Server* viewer_rpc,
                                   const QJN_disconnect_callback& on_disconnect)
{
    std::string pattern = temporary_root() + "/testpeer-XXXXXX";
    // mkdtemp writes the real name over the XXXXXX in place, so pattern names the new folder
    // afterwards.
    if (!mkdtemp(pattern.data()))
        throw ESL_Exception("cannot make a temporary folder");
    folder_ = pattern;
    std::filesystem::copy_file(PEMTOR_TESTPEER_DATA "/users.json", folder_ + "/users.json");
    // The connecting side pins the peer's certificate here, not in $HOME.
    TLS_Settings::set_settings_folder((folder_ + "/pins").c_str());

    Testpeer_Options options;
    options.tunnel_port = 0;
    options.version_port = 0;
    if (adjust)
        adjust(options);
    // Set after adjust, so adjust can change the ports but not the folder.
    options.data_folder = folder_;
    peer_ = std::make_unique<Test_Peer>(options);
    peer_->start();
    viewer_ = std::make_unique<QJN_Srv>(viewer_name, 10, viewer_rpc, QJN_address_resolver(), 60000, 250000);
    const IP_Addr address = IP_Addr::v4(0x7F000001, static_cast<ESL_UINT16>(peer_->tunnel_port()));
    tunnel_ = viewer_->new_QJN_tunnel_safe("qj:0", address, tunnel_timeout_ms, on_disconnect);
}

bool Peer_Over_Tunnel::log_in(const char* login, const char* password)
{
    return Gate_Client(*viewer_).login(login, password).LoginResult == Login_Ok;
}

const char* const Peer_Over_Tunnel::viewer_name = "pemtor:unknown_user";

Peer_Over_Tunnel::~Peer_Over_Tunnel()
{
    // The viewer goes while the peer still runs, and the folder only when neither is left to use
    // it.
    viewer_.reset();
    peer_.reset();
    std::filesystem::remove_all(folder_);
}
