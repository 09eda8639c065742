/*
 * Keeps three maps under one mutex: served channel to tunnel, granted channel to tunnel, and
 * tunnel to login. Opening a channel records its tunnel, a login marks that tunnel, and later
 * calls are admitted by going from channel to tunnel to login. Opens and logins also sweep out
 * entries whose handle is gone, so a lost tunnel does not block its user's next login.
 */
#include "tunnel_logins.h"

#include <cstdio>
#include <iterator>
#include <mutex>
#include <utility>

#include "qjnet/server/qjn_handle_id_factory.h"
#include "qjnet/rpc/xrpc_upcall_context.h"

namespace {

using Guard = std::lock_guard<ESL_Thread_Mutex>;

bool in_use(int handle_id)
{
    return QJN_Handle_ID_Factory::instance()->in_use(handle_id);
}

} // namespace

// An empty function selects the network layer's check.
Tunnel_Logins::Tunnel_Logins(Liveness alive) : alive_(alive ? std::move(alive) : Liveness(in_use)) {}

void Tunnel_Logins::channel_opened(int channel, int tunnel)
{
    Guard guard(mutex_);
    // Each open sweeps, so the maps hold about the live handles only.
    forget_gone();
    tunnel_of_channel_[channel] = tunnel;
}

void Tunnel_Logins::granted_channel_opened(int channel, int tunnel)
{
    Guard guard(mutex_);
    forget_gone();
    granted_[channel] = tunnel;
}

bool Tunnel_Logins::logged_in(int channel, const std::string& login)
{
    Guard guard(mutex_);
    const int tunnel = tunnel_of(channel);
    // An unknown channel has no tunnel to mark: the login passes but nothing is recorded.
    if (tunnel < 0)
        return true;
    // A tunnel that went down without a logout no longer counts.
    forget_gone();
    // If tunnel 7 holds "ann", a login as "ann" on tunnel 9 is refused, while one on tunnel 7
    // simply replaces its entry.
    for (const auto& [other, other_login] : logged_in_)
        if (other != tunnel && other_login == login)
            return false;
    logged_in_[tunnel] = login;
    return true;
}

std::vector<int> Tunnel_Logins::logged_out(int channel)
{
    Guard guard(mutex_);
    const int tunnel = tunnel_of(channel);
    // For an unknown channel this is -1, which logged_in never stores, so nothing is erased.
    logged_in_.erase(tunnel);
    std::vector<int> ended;
    for (auto it = granted_.begin(); it != granted_.end();)
    {
        if (it->second == tunnel)
        {
            ended.push_back(it->first);
            it = granted_.erase(it);
        }
        else
        {
            ++it;
        }
    }
    return ended;
}

bool Tunnel_Logins::tunnel_logged_in(int tunnel) const
{
    Guard guard(mutex_);
    return logged_in_.count(tunnel) != 0;
}

bool Tunnel_Logins::channel_logged_in(int channel) const
{
    Guard guard(mutex_);
    return logged_in_.count(tunnel_of(channel)) != 0;
}

bool Tunnel_Logins::admit_current_call(const char* call) const
{
    const t_xrpc_upcall_context* context = t_xrpc_upcall_context::current();
    // The kind is tested first because handle_id is looked up as a channel, which it is only for
    // this kind of call.
    const bool admitted =
        context->kind == t_xrpc_upcall_context::KIND_QJN_CHANNEL && channel_logged_in(context->handle_id);
    if (!admitted)
    {
        std::fprintf(stderr, "pemtor-testpeer: refused %s before login (channel %d)\n", call, context->handle_id);
    }
    return admitted;
}

// The caller holds mutex_.
int Tunnel_Logins::tunnel_of(int channel) const
{
    const auto found = tunnel_of_channel_.find(channel);
    return found == tunnel_of_channel_.end() ? -1 : found->second;
}

// The caller holds mutex_. All three maps have a handle id as key, so one test fits channels and
// tunnels alike.
void Tunnel_Logins::forget_gone()
{
    for (auto it = tunnel_of_channel_.begin(); it != tunnel_of_channel_.end();)
        it = alive_(it->first) ? std::next(it) : tunnel_of_channel_.erase(it);
    for (auto it = granted_.begin(); it != granted_.end();)
        it = alive_(it->first) ? std::next(it) : granted_.erase(it);
    for (auto it = logged_in_.begin(); it != logged_in_.end();)
        it = alive_(it->first) ? std::next(it) : logged_in_.erase(it);
}
