// Support for the tunnel tests: the TLS identity both loopback sides use, a
// free loopback port, a receiver of the channels a peer opens, and a wait for
// the disconnect callback.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/wait_until.h"
#include "esl/esl_sync.h"
#include "esl/esl_types.h"
#include "qjnet/rpc/xrpc_qjn_server.h"

struct Test_PKI;

// Makes the process-wide TLS context present the CA-signed certificate and
// trust the CA, so one process can be both the connecting and the accepting side.
void use_test_identity(const Test_PKI& pki);

// A loopback port that was free a moment ago.
ESL_UINT16 free_loopback_port();

// The connect time-out of the tests' tunnels, which is also their input
// time-out: a loaded machine can leave a tunnel silent for longer than the
// usual few seconds, and only a test that means it may see one time out.
inline constexpr int kTunnelTimeoutMs = 60000;

// Polls condition every millisecond for up to timeout_ms: by default a bound
// only against a hang.
bool wait_for(const std::function<bool()>& condition, int timeout_ms = kHangBoundMs);

// Collects the channel ends that peers open to the program's RPC server.
class Collecting_RPC_Server : public XRPC_QJN_Server
{
public:
    ~Collecting_RPC_Server() override;

    int register_module(const XRPC_Module_Def*) override { return 0; }
    int add_socket(QJN_Socket_Ptr* socket) override;

    // The next end handed over; null when none came within kHangBound.
    QJN_Socket_Ptr* next_socket();
    size_t received();

private:
    ESL_Thread_Mutex mutex_;
    std::vector<QJN_Socket_Ptr*> sockets_;
    size_t taken_ = 0;
};

// Records the handle ids the disconnect callback is called with; the
// callback may outlive the recorder.
class Disconnect_Recorder
{
public:
    Disconnect_Recorder();
    std::function<void(int)> callback();
    // The first id reported, waiting up to timeout_ms; -1 when none came.
    int wait_first(int timeout_ms = kHangBoundMs);
    // Every id reported so far.
    std::vector<int> ids();

private:
    struct State
    {
        ESL_Thread_Mutex mutex;
        std::vector<int> ids;
    };
    std::shared_ptr<State> state_;
};

// Reads and writes until the whole text went one way over the two ends.
std::string transfer(QJN_Socket_Ptr* from, QJN_Socket_Ptr* to, const std::string& text);
