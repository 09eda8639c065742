/*
 * Brings the peer up and takes it down. Starting loads the users, sets up TLS, builds the RPC
 * server, the network server over it and the notifier over that, then opens the tunnel port and
 * last the version check. The servants on both sides are handed the address of context_, which
 * also borrows pointers to the notifier, its queue and the network server. Stopping ends the
 * callers first and then releases those objects, users before the things they use.
 */
#include "test_peer.h"

#include <cerrno>
#include <cstring>
#include <vector>

#include "esl/esl_exception.h"
#include "ipc/common_types.h"
#include "ipc/file_rw.h"
#include "ipc/pemtor.h"
#include "ipc/version_check.h"
#include "ipc/vrm.h"
#include "net/ip_addr.h"
#include "net/tcp_socket.h"
#include "peer_certificate.h"
#include "peer_local_resolver.h"
#include "peer_tls.h"
#include "qjnet/server/qjn_srv.h"
#include "qjnet/rpc/xrpc_lftp_qjn_server.h"

namespace {

constexpr unsigned kRpcThreads = 4;
constexpr unsigned kMaxChannels = 256;
constexpr unsigned kMaxTunnels = 16;
constexpr int kInputTimeoutMs = 60000;
constexpr unsigned long kTunnelBufferSize = 250000;
// The name the QJ system's side of a tunnel goes by.
constexpr const char* kOwnHop = "qj:0";

// A port that was free a moment ago: the tunnel acceptor takes a fixed one.
int probe_free_port(const IP_Addr& local)
{
    // Port 0 lets the system choose. The probe goes out of scope on return, which gives the port
    // up before start_tunnel asks for it.
    TCP_Socket probe(0, &local);
    probe.local_name();
    return probe.local_addr().port;
}

ESL_UINT32 ipv4_address_of(const std::string& text)
{
    IP_Addr address;
    const ESL_UINT32 ipv4 = ip_from_text(&address, text.c_str()) ? ipv4_of(&address) : 0xFFFFFFFFu;
    if (ipv4 == 0xFFFFFFFFu)
        throw ESL_Exception("not an IPv4 address: %s", text.c_str());
    return ipv4;
}

} // namespace

// The listener keeps the address of context_, which is declared before it and so is built earlier
// and destroyed later. The options may be stored in the body because no connection is served
// before start().
Test_Peer::Test_Peer(const Testpeer_Options& options)
    : version_check_({&IPC_UI_Update_module}, &context_,
                     {static_cast<unsigned>(options.version_connections), options.version_idle_timeout_ms,
                      options.version_request_timeout_ms})
{
    context_.options = options;
}

Test_Peer::~Test_Peer()
{
    stop();
}

void Test_Peer::start()
{
    context_.users.load(context_.options.data_folder + "/users.json");
    context_.rights.reset(context_.users);
    context_.faults.clear();
    start_tls();
    start_tunnel();
    version_check_.start(context_.options.listen_address, context_.options.version_port);
}

void Test_Peer::start_tls()
{
    std::string cert_path;
    std::string key_path;
    // A certificate file wins over the anonymous option, the same rule ready_line applies.
    // Anonymous alone leaves both paths unset.
    if (!context_.options.cert_file.empty())
    {
        cert_path = context_.options.cert_file;
        key_path = context_.options.key_file;
    }
    else if (!context_.options.anonymous)
    {
        Peer_Certificate::ensure(context_.options.data_folder, &cert_path, &key_path);
    }
    Peer_TLS::start(cert_path, key_path);
}

void Test_Peer::start_tunnel()
{
    const std::vector<int> served = {AT_CLIENT_GATE, AT_FILE_MANAGER, AT_VRM};
    auto resolver =
        std::make_unique<Peer_Local_Resolver>(served, ipv4_address_of(context_.options.mysql_host),
                                              static_cast<ESL_UINT16>(context_.options.mysql_port), context_.logins);
    const std::vector<const XRPC_Module_Def*> modules = {&IPC_Pemtor_module, &IPC_File_Transfer_io_module,
                                                         &IPC_VRManager_module};
    rpc_ = std::make_unique<XRPC_LFTP_QJN_Server>(kRpcThreads, kMaxChannels, modules, &context_);
    srv_ = std::make_unique<QJN_Srv>(kOwnHop, kMaxTunnels, rpc_.get(), QJN_address_resolver(), kInputTimeoutMs,
                                     kTunnelBufferSize, std::move(resolver));
    notifier_ = std::make_unique<Viewer_Notifier>(srv_.get());
    notifications_ = std::make_unique<Notification_Queue>(*notifier_);
    context_.notifications = notifications_.get();
    context_.notifier = notifier_.get();
    context_.network = srv_.get();
    IP_Addr local;
    if (!ip_from_text(&local, context_.options.listen_address.c_str()))
        throw ESL_Exception("not an IP address: %s", context_.options.listen_address.c_str());
    // The chosen number is kept in tunnel_port_ because ready_line reports it, also when the
    // option was 0.
    tunnel_port_ = context_.options.tunnel_port != 0 ? context_.options.tunnel_port : probe_free_port(local);
    const int result = srv_->new_QJN_tunnel_acceptor_safe(static_cast<ESL_UINT16>(tunnel_port_), kMaxTunnels, &local);
    // A negative result is a negated errno value, hence the sign change for strerror.
    if (result < 0)
        throw ESL_Exception("cannot accept tunnels on port %d: %s", tunnel_port_, std::strerror(-result));
}

// Runs again from the destructor after an explicit stop, and may follow a start that threw half
// way, so srv_ can be null here.
void Test_Peer::stop()
{
    version_check_.stop();
    // Calls still waiting in a stall end now.
    context_.faults.clear();
    // The RPC server goes first, while the network server can still take
    // its ends' close requests; no servant posts notifications after it.
    if (srv_)
        srv_->detach_rpc_server();
    // The context's pointers are cleared only once the RPC server, whose servants can reach them,
    // is gone. The queue refers to the notifier and the notifier to the network server, which
    // fixes the order of the resets.
    rpc_.reset();
    notifications_.reset();
    context_.notifications = nullptr;
    context_.notifier = nullptr;
    context_.network = nullptr;
    notifier_.reset();
    srv_.reset();
}

std::string Test_Peer::ready_line() const
{
    return "pemtor-testpeer ready: tunnel-port=" + std::to_string(tunnel_port_) +
           " version-port=" + std::to_string(version_port()) +
           (context_.options.anonymous && context_.options.cert_file.empty() ? " tls=anonymous" : " tls=certificate");
}
