/*
 * Sets up the TLS identity for tunnel tests and gathers what tunnels hand over from their own
 * threads: channel ends in one class, ids of ended tunnels in another. Tunnel code appends under a
 * mutex, while the test thread polls through wait_for and takes the lock afresh for each look. The
 * waits are bounded, so something that never arrives shows up as null or -1 instead of a hang.
 */
#include "tunnel_test_support.h"

#include <arpa/inet.h>
#include <mutex>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

#include "esl/esl_exception.h"
#include "net/ms_clock.h"
#include "qjnet/channels/qjn_socket_ptr.h"
#include "qjnet/tls/qjn_ssl_ctx.h"
#include "qjnet/tls/ossl_params_provider.h"
#include "qjnet/tls/tls_settings.h"
#include "test_pki.h"

void use_test_identity(const Test_PKI& pki)
{
    OsslParamsProvider::instance()->init(1);
    // Starts from the current settings, so whatever is not assigned below keeps its value.
    TLS_Settings settings = TLS_Settings::current();
    settings.cert_file = pki.signed_cert.c_str();
    settings.key_file = pki.signed_key.c_str();
    settings.ca_file = pki.ca_cert.c_str();
    settings.settings_folder = (pki.folder + "/tunnel-pins").c_str();
    settings.anonymous_only = false;
    // The settings must be in place before the context is rebuilt and recreated, or it would still
    // carry the previous identity.
    TLS_Settings::set_current(settings);
    __qjn_ssl_ctx__::instance()->rebuild_if_empty();
    __qjn_ssl_ctx__::instance()->recreate();
}

ESL_UINT16 free_loopback_port()
{
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    ESL_UINT16 port = 0;
    // The port in address is still zero, so bind lets the system choose one and getsockname reads
    // it back. If a step fails the result stays 0.
    if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    if (fd >= 0)
        ::close(fd);
    return port;
}

bool wait_for(const std::function<bool()>& condition, int timeout_ms)
{
    return waitUntil(condition, std::chrono::milliseconds(timeout_ms));
}

Collecting_RPC_Server::~Collecting_RPC_Server()
{
    // Covers the ends next_socket gave out as well: a test borrows them, must not destroy them,
    // and must not use them after this object is gone.
    for (QJN_Socket_Ptr* socket : sockets_)
        socket->destroy();
}

int Collecting_RPC_Server::add_socket(QJN_Socket_Ptr* socket)
{
    std::lock_guard<ESL_Thread_Mutex> guard(mutex_);
    sockets_.push_back(socket);
    return 0;
}

QJN_Socket_Ptr* Collecting_RPC_Server::next_socket()
{
    QJN_Socket_Ptr* next = nullptr;
    wait_for([&] {
        std::lock_guard<ESL_Thread_Mutex> guard(mutex_);
        // Taking an end only moves the index; it stays in the list, so received() counts taken
        // ends too.
        if (taken_ < sockets_.size())
            next = sockets_[taken_++];
        return next != nullptr;
    });
    return next;
}

size_t Collecting_RPC_Server::received()
{
    std::lock_guard<ESL_Thread_Mutex> guard(mutex_);
    return sockets_.size();
}

Disconnect_Recorder::Disconnect_Recorder() : state_(std::make_shared<State>()) {}

std::function<void(int)> Disconnect_Recorder::callback()
{
    // The callback holds its own share of the state and never touches the recorder, so a late call
    // still finds a valid mutex and list.
    std::shared_ptr<State> state = state_;
    return [state](int id) {
        std::lock_guard<ESL_Thread_Mutex> guard(state->mutex);
        state->ids.push_back(id);
    };
}

int Disconnect_Recorder::wait_first(int timeout_ms)
{
    int id = -1;
    wait_for(
        [&] {
            std::lock_guard<ESL_Thread_Mutex> guard(state_->mutex);
            // The id is left in the list, so a second call returns the same one. As -1 means none,
            // it cannot be told from a reported -1.
            if (!state_->ids.empty())
                id = state_->ids.front();
            return id != -1;
        },
        timeout_ms);
    return id;
}

std::vector<int> Disconnect_Recorder::ids()
{
    std::lock_guard<ESL_Thread_Mutex> guard(state_->mutex);
    return state_->ids;
}

std::string transfer(QJN_Socket_Ptr* from, QJN_Socket_Ptr* to, const std::string& text)
{
    std::string received;
    // Reading needs its own thread: a text larger than the channel takes unread would block send
    // while nobody reads.
    std::thread reader([&] {
        std::vector<char> buffer(8192);
        try
        {
            while (received.size() < text.size())
            {
                size_t n = to->recv(buffer.data(), buffer.size());
                received.append(buffer.data(), n);
            }
        }
        catch (const ESL_Exception&)
        {}
    });
    from->send(text.data(), text.size());
    reader.join();
    return received;
}
