// What the peer's servants share: its options and users, the live rights,
// the signed-in viewers, the tunnels that logged in, the faults and forced
// login results asked for, and the way to notify viewers. The RPC server
// hands it to each servant through the call's upcall context; the mutable
// parts guard themselves.
#pragma once

#include <string>

#include "peer_faults.h"
#include "peer_login_results.h"
#include "peer_rights.h"
#include "peer_sessions.h"
#include "peer_users.h"
#include "testpeer_options.h"
#include "tunnel_logins.h"

class Notification_Queue;
class QJN_Server;
class Viewer_Notifier;

struct Peer_Context
{
    Testpeer_Options options;
    Peer_Users users;
    mutable Peer_Rights rights;
    mutable Peer_Sessions sessions;
    mutable Tunnel_Logins logins;
    mutable Peer_Faults faults;
    mutable Peer_Login_Results login_results;
    // Set while the peer runs.
    Notification_Queue* notifications = nullptr;
    // Set while the peer runs: ends viewers' sessions, drops a reader's
    // tunnel on a fault.
    Viewer_Notifier* notifier = nullptr;
    // Set while the peer runs: closes the channels a logout ends.
    QJN_Server* network = nullptr;

    // The viewer's session ends (logout, dropped tunnel, its next login): it
    // is signed out and what it left unsent never goes out. Waits for no
    // notification on its way.
    void end_session(const std::string& viewer) const;
};
