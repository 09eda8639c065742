// Pushes the QJ system's notifications to a viewer: opens "app:AT_QUIB" on
// the viewer's side of its tunnel, addressed by the viewer's hop name (such
// as "pemtor:unknown_user"), and makes the one-way call. The channel stays
// open for later notifications: closing it behind a one-way call could
// overtake the call.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "esl/esl_sync.h"
#include "ipc/pemtor_notify.h"
#include "pending_notification.h"

class QJN_Client_Connection;
class QJN_Server;

class Viewer_Notifier
{
public:
    // The server stays with the caller and must outlive the channels.
    explicit Viewer_Notifier(QJN_Server* server);
    ~Viewer_Notifier();
    Viewer_Notifier(const Viewer_Notifier&) = delete;
    Viewer_Notifier& operator=(const Viewer_Notifier&) = delete;

    // Each returns false when the viewer cannot be reached, with a line on
    // stderr unless quiet.
    bool ini_file_update(const std::string& viewer);
    bool upload_log_request(const std::string& viewer, ELogAmount amount);
    bool notify(const std::string& viewer, const Pending_Notification& notification, bool quiet = false);
    // Closes the tunnel that carries the channel (a handle id of the peer's
    // side), as a network failure would.
    void drop_tunnel(int channel);
    // The same from a call served on that channel: waits a few seconds at
    // most until the channel is gone, so the call's answer never arrives.
    void drop_tunnel_and_wait(int channel);
    // Closes every channel.
    void close_all();

private:
    template <typename Call>
    bool call(const std::string& viewer, const std::string& what, bool quiet, Call invoke);
    QJN_Client_Connection& channel_to(const std::string& viewer);

    QJN_Server* server_;
    ESL_Thread_Mutex mutex_;
    std::map<std::string, std::unique_ptr<QJN_Client_Connection>> channels_;
};
