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

    // Each returns false (with a line on stderr) when the viewer cannot be
    // reached.
    bool ini_file_update(const std::string& viewer);
    bool upload_log_request(const std::string& viewer, ELogAmount amount);
    // A notification that carries nothing beyond its type (forced logout,
    // deleted user).
    bool notify_type(const std::string& viewer, CLNT_UI_Pemtor_MsgType type);
    // Closes every channel.
    void close_all();

private:
    template <typename Call> bool notify(const std::string& viewer, const char* what, Call call);
    QJN_Client_Connection& channel_to(const std::string& viewer);

    QJN_Server* server_;
    ESL_Thread_Mutex mutex_;
    std::map<std::string, std::unique_ptr<QJN_Client_Connection>> channels_;
};
