// Which of the peer's tunnels have logged in through the client gate, which
// tunnel carries each channel the RPC server serves, and which channels only
// a login let open. Until its tunnel's login succeeds a viewer reaches only
// the client gate's login, as on a real QJ system, and its logout ends those
// channels again. Safe from any thread.
#pragma once

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "esl/esl_sync.h"

class Tunnel_Logins
{
public:
    // Whether a handle id still names a live handle. Ids are not given out
    // again, so the entries of gone tunnels and channels can be dropped.
    using Liveness = std::function<bool(int handle_id)>;

    // By default the network layer's own record of the ids in use.
    explicit Tunnel_Logins(Liveness alive = {});

    // Server thread, before the channel's first call: a served channel (its
    // end's handle id) came on the tunnel (its handle id).
    void channel_opened(int channel, int tunnel);
    // A channel that only the tunnel's login let open (any but the client
    // gate's), served or relayed.
    void granted_channel_opened(int channel, int tunnel);
    // A login on the channel succeeded: its whole tunnel may use the services,
    // unless the same login is signed in on another live tunnel; false then,
    // and nothing changes (one user signs in once at a time).
    bool logged_in(int channel, const std::string& login);
    // The session on the channel's tunnel ended (a logout, or the peer drops
    // the tunnel): the channels its login let open, for the caller to close
    // unless the whole tunnel goes; they are forgotten here.
    std::vector<int> logged_out(int channel);
    bool tunnel_logged_in(int tunnel) const;
    bool channel_logged_in(int channel) const;

    // For the call being served on this thread: true when its tunnel has
    // logged in; otherwise one line on stderr names the refused call.
    bool admit_current_call(const char* call) const;

private:
    // -1 when the channel is unknown.
    int tunnel_of(int channel) const;
    void forget_gone();

    Liveness alive_;
    mutable ESL_Thread_Mutex mutex_;
    std::map<int, int> tunnel_of_channel_;
    // Granted channel -> its tunnel.
    std::map<int, int> granted_;
    // Logged-in tunnel -> its login.
    std::map<int, std::string> logged_in_;
};
