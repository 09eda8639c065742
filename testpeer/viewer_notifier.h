// Pushes the QJ system's notifications to a viewer: opens "app:AT_QUIB" on
// the viewer's side of its tunnel, addressed by the viewer's hop name (such
// as "pemtor:unknown_user"), and makes the one-way call. The channel belongs
// to the viewer's session: it stays open for the session's later
// notifications (closing it behind a one-way call could overtake the call)
// and closes when the session ends, so nothing of an ended session goes out
// and a later session never finds a channel of a tunnel that has gone.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "ipc/pemtor_notify.h"
#include "pending_notification.h"

class QJN_Client_Connection;
class QJN_Server;

class Viewer_Notifier
{
public:
    // Counts a viewer's sessions; a viewer not named yet is in its first.
    using Session = unsigned long;
    enum class Delivery
    {
        sent,
        unreachable,
        // The session ended first: not sent, and never will be.
        session_over
    };

    // The server stays with the caller and must outlive the channels.
    explicit Viewer_Notifier(QJN_Server* server);
    ~Viewer_Notifier();
    Viewer_Notifier(const Viewer_Notifier&) = delete;
    Viewer_Notifier& operator=(const Viewer_Notifier&) = delete;

    // Each goes to the viewer's current session and returns false when the
    // viewer cannot be reached, with a line on stderr unless quiet.
    bool ini_file_update(const std::string& viewer);
    bool upload_log_request(const std::string& viewer, ELogAmount amount);
    bool notify(const std::string& viewer, const Pending_Notification& notification, bool quiet = false);

    Session session_of(const std::string& viewer);
    // Sent only while the session lasts; quiet when the viewer cannot be
    // reached.
    Delivery notify_in_session(const std::string& viewer, Session session, const Pending_Notification& notification);
    // The viewer's session ended (logout, dropped tunnel) or a new login of
    // it begins one: its channel closes, so a send in progress on it fails
    // instead of being waited for, and none of the session's begins after.
    // Waits only for the network thread to close the channel.
    void end_session(const std::string& viewer);

    // Closes the tunnel that carries the channel (a handle id of the peer's
    // side), as a network failure would.
    void drop_tunnel(int channel);
    // The same from a call served on that channel: waits a few seconds at
    // most until the channel is gone, so the call's answer never arrives.
    void drop_tunnel_and_wait(int channel);

    // For tests: runs on the sending thread just before each call goes out,
    // as a network that takes nothing would hold the send there.
    void set_send_hook(std::function<void()> hook);

private:
    struct Channel;
    struct Viewer
    {
        Session session = 0;
        std::shared_ptr<Channel> channel;
    };

    template <typename Call>
    Delivery call(const std::string& viewer, Session session, const std::string& what, bool quiet, Call invoke);
    // The session's channel, made when there is none yet; null once the
    // session is over. kept: it has carried calls before.
    std::shared_ptr<Channel> channel_for(const std::string& viewer, Session session, bool* kept);
    // Under mutex_: whether the channel still serves the viewer's session.
    bool in_use(const std::string& viewer, Session session, const Channel& channel) const;
    // With the channel's send lock held: opens it if need be; false when it
    // no longer serves the session.
    bool ready_to_send(const std::string& viewer, Session session, Channel& channel);
    void forget(const std::string& viewer, const std::shared_ptr<Channel>& channel);
    bool session_current(const std::string& viewer, Session session);

    QJN_Server* server_;
    // Guards the viewers, each channel's handle id and the hook; never held
    // over a send.
    std::mutex mutex_;
    std::map<std::string, Viewer> viewers_;
    std::function<void()> send_hook_;
};
