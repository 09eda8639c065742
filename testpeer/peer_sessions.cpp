/*
 * Keeps one entry per signed-in viewer in a map keyed by hop name, which the non-static methods
 * read or change under mutex_. signed_in creates the entry that the lookups and subscribe need,
 * and signed_out drops it together with its subscriptions.
 */
#include "peer_sessions.h"

#include <mutex>

namespace {

using Guard = std::lock_guard<ESL_Thread_Mutex>;

// The viewer cuts a login to this many characters, in its hop name too.
constexpr size_t kLoginLimit = 63;

} // namespace

std::string Peer_Sessions::viewer_of(const std::string& login)
{
    return "pemtor:" + login.substr(0, kLoginLimit);
}

void Peer_Sessions::signed_in(const std::string& viewer, const std::string& login, int channel)
{
    Guard guard(mutex_);
    // Signing in again reuses the entry: login and channel are replaced, while the profiles
    // already subscribed to stay.
    Session& session = sessions_[viewer];
    session.login = login;
    session.channel = channel;
}

void Peer_Sessions::signed_out(const std::string& viewer)
{
    Guard guard(mutex_);
    sessions_.erase(viewer);
}

bool Peer_Sessions::login_of(const std::string& viewer, std::string* login) const
{
    Guard guard(mutex_);
    const auto found = sessions_.find(viewer);
    if (found != sessions_.end())
        *login = found->second.login;
    return found != sessions_.end();
}

int Peer_Sessions::channel_of(const std::string& viewer) const
{
    Guard guard(mutex_);
    const auto found = sessions_.find(viewer);
    return found == sessions_.end() ? -1 : found->second.channel;
}

void Peer_Sessions::subscribe(const std::string& viewer, const DB_ID& profile, bool on)
{
    Guard guard(mutex_);
    const auto found = sessions_.find(viewer);
    // A viewer that is not signed in is ignored, since creating an entry here would make it look
    // signed in.
    if (found == sessions_.end())
        return;
    if (on)
        found->second.profiles.insert(profile);
    else
        found->second.profiles.erase(profile);
}

std::vector<std::string> Peer_Sessions::subscribers(const DB_ID& profile) const
{
    Guard guard(mutex_);
    // The names are copied, so the caller can use them after the lock is gone.
    std::vector<std::string> viewers;
    for (const auto& [viewer, session] : sessions_)
        if (session.profiles.count(profile))
            viewers.push_back(viewer);
    return viewers;
}
