#include "viewer_notifier.h"

#include <chrono>
#include <cstdio>
#include <mutex>
#include <thread>

#include "esl/esl_exception.h"
#include "qjnet/rpc/qjn_client_connection.h"
#include "qjnet/server/qjn_server.h"

Viewer_Notifier::Viewer_Notifier(QJN_Server* server) : server_(server) {}

Viewer_Notifier::~Viewer_Notifier()
{
    close_all();
}

void Viewer_Notifier::close_all()
{
    std::lock_guard<ESL_Thread_Mutex> lock(mutex_);
    channels_.clear();
}

QJN_Client_Connection& Viewer_Notifier::channel_to(const std::string& viewer)
{
    std::unique_ptr<QJN_Client_Connection>& channel = channels_[viewer];
    if (!channel)
    {
        const std::string address = viewer + ";app:AT_QUIB";
        channel = std::make_unique<QJN_Client_Connection>(address.c_str(), *server_, QJN_OBR_NO_BUFFER);
    }
    return *channel;
}

template <typename Call>
bool Viewer_Notifier::call(const std::string& viewer, const std::string& what, bool quiet, Call invoke)
{
    std::lock_guard<ESL_Thread_Mutex> lock(mutex_);
    // A kept channel may have gone with an earlier tunnel of the viewer's:
    // then one new channel is tried.
    for (bool fresh = channels_.count(viewer) == 0;; fresh = true)
    {
        try
        {
            IPC_Pemtor_Notify::PemtorNotify_client_stub stub(channel_to(viewer).connection());
            invoke(stub);
            std::printf("notified %s: %s\n", viewer.c_str(), what.c_str());
            std::fflush(stdout);
            return true;
        }
        catch (const ESL_Exception& error)
        {
            channels_.erase(viewer);
            if (!fresh)
                continue;
            if (!quiet)
                std::fprintf(stderr, "pemtor-testpeer: cannot notify %s: %s\n", viewer.c_str(), error.message());
            return false;
        }
    }
}

bool Viewer_Notifier::ini_file_update(const std::string& viewer)
{
    return call(viewer, "ini_file_update", false,
                [](IPC_Pemtor_Notify::PemtorNotify& stub) { stub.ini_file_update(); });
}

bool Viewer_Notifier::upload_log_request(const std::string& viewer, ELogAmount amount)
{
    return call(viewer, NAME_ELogAmount(amount), false,
                [amount](IPC_Pemtor_Notify::PemtorNotify& stub) { stub.upload_log_request(amount); });
}

bool Viewer_Notifier::notify(const std::string& viewer, const Pending_Notification& notification, bool quiet)
{
    return call(viewer, notification.what(), quiet, [&notification](IPC_Pemtor_Notify::PemtorNotify& stub) {
        IPC_Pemtor_Notify::CLNT_UI_Pemtor_Notification record = notification.record();
        stub.notify(&record);
    });
}

void Viewer_Notifier::drop_tunnel(int channel)
{
    server_->close_carrying_tunnel(channel);
}

void Viewer_Notifier::drop_tunnel_and_wait(int channel)
{
    constexpr auto nap = std::chrono::milliseconds(10);
    constexpr auto limit = std::chrono::seconds(5);
    server_->close_carrying_tunnel(channel);
    const auto start = std::chrono::steady_clock::now();
    while (server_->has_handle(channel) && std::chrono::steady_clock::now() - start < limit)
        std::this_thread::sleep_for(nap);
}
