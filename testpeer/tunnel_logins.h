// Which of the peer's tunnels have logged in through the client gate, and
// which tunnel carries each channel the RPC server serves. Until its tunnel's
// login succeeds a viewer reaches only the client gate's login, as on a real
// QJ system. Safe from any thread.
#pragma once

#include <functional>
#include <map>
#include <set>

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
    // A login on the channel succeeded: its whole tunnel may use the services.
    void logged_in(int channel);
    // The session on the channel's tunnel ended.
    void logged_out(int channel);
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
    std::set<int> logged_in_;
};
