/*
 * Holds a live copy of the users' profiles and assignments and of the profile list, which can
 * change while the peer runs. Public methods take the mutex, search the vectors linearly and copy
 * results out, so no caller keeps a pointer into them. The private finders take no lock and rely
 * on the method that calls them to hold it.
 */
#include "peer_rights.h"

#include <algorithm>
#include <cstdlib>

namespace {

using Guard = std::lock_guard<ESL_Thread_Mutex>;

bool same_group(const AgentAssignment& assignment, const DB_ID& group)
{
    return assignment.SystemServiceID == group;
}

} // namespace

// Rebuilds both lists from the loaded users, so every change made to the live copy since the last
// reset is lost.
void Peer_Rights::reset(const Peer_Users& users)
{
    Guard guard(mutex_);
    users_.clear();
    for (const Peer_User& user : users.users())
        users_.push_back(Live_User{user.login, User_State{user.id, user.extension, user.profile_id, user.assignments}});
    profiles_ = users.profiles();
}

// The pointer is good only while the caller holds the mutex, since reset empties and refills the
// vector.
Peer_Rights::Live_User* Peer_Rights::find_user(const std::string& login)
{
    const auto found = std::find_if(users_.begin(), users_.end(), [&](const Live_User& u) { return u.login == login; });
    return found == users_.end() ? nullptr : &*found;
}

const Peer_Rights::Live_User* Peer_Rights::find_user(const std::string& login) const
{
    // Casting const away shares one search; it changes nothing, and the result is const again for
    // the caller.
    return const_cast<Peer_Rights*>(this)->find_user(login);
}

std::vector<Peer_Profile>::iterator Peer_Rights::find_profile(const DB_ID& id)
{
    return std::find_if(profiles_.begin(), profiles_.end(),
                        [&](const Peer_Profile& p) { return p.fields.Profile_ID == id; });
}

bool Peer_Rights::user_state(const std::string& login, User_State* state) const
{
    Guard guard(mutex_);
    const Live_User* user = find_user(login);
    if (user)
        *state = user->state;
    return user != nullptr;
}

bool Peer_Rights::profile(const DB_ID& id, Peer_Profile* profile) const
{
    Guard guard(mutex_);
    const auto found = const_cast<Peer_Rights*>(this)->find_profile(id);
    if (found == profiles_.end())
        return false;
    *profile = *found;
    return true;
}

bool Peer_Rights::find_profile(const std::string& text, DB_ID* id) const
{
    Guard guard(mutex_);
    char* end = nullptr;
    const long number = std::strtol(text.c_str(), &end, 10);
    // Numeric only when the whole text was consumed: "12" can match an id, while "12x" can match
    // only a name.
    const bool numeric = !text.empty() && *end == '\0';
    for (const Peer_Profile& profile : profiles_)
    {
        // The first profile in list order that matches either way wins, so for "7" an earlier
        // profile with id 7 comes before a later one named "7".
        if (profile.name == text || (numeric && profile.fields.Profile_ID.dbID == number))
        {
            *id = profile.fields.Profile_ID;
            return true;
        }
    }
    return false;
}

bool Peer_Rights::store_assignment(const std::string& login, const AgentAssignment& assignment, bool* added)
{
    Guard guard(mutex_);
    Live_User* user = find_user(login);
    if (!user)
        return false;
    std::vector<AgentAssignment>& list = user->state.assignments;
    // Keeps one entry per group: an assignment for a group the user already has overwrites that
    // entry in place, and *added tells which happened.
    const auto found = std::find_if(
        list.begin(), list.end(), [&](const AgentAssignment& a) { return same_group(a, assignment.SystemServiceID); });
    *added = found == list.end();
    if (*added)
        list.push_back(assignment);
    else
        *found = assignment;
    return true;
}

bool Peer_Rights::delete_assignment(const std::string& login, const DB_ID& group)
{
    Guard guard(mutex_);
    Live_User* user = find_user(login);
    if (!user)
        return false;
    std::vector<AgentAssignment>& list = user->state.assignments;
    // remove_if moves the entries to keep to the front and returns where they end; if that is the
    // list's end, nothing matched. False therefore means an unknown user or no such assignment.
    const auto kept =
        std::remove_if(list.begin(), list.end(), [&](const AgentAssignment& a) { return same_group(a, group); });
    const bool found = kept != list.end();
    list.erase(kept, list.end());
    return found;
}

bool Peer_Rights::set_profile_of(const std::string& login, const DB_ID& profile)
{
    Guard guard(mutex_);
    Live_User* user = find_user(login);
    // invalid_db_id stands for no profile and is accepted without a lookup; any other id must be
    // in the list.
    if (!user || (!(profile == invalid_db_id) && find_profile(profile) == profiles_.end()))
        return false;
    user->state.profile = profile;
    return true;
}

bool Peer_Rights::change_profile(const Peer_Profile& changed)
{
    Guard guard(mutex_);
    // Found by the id inside the changed profile itself, so this replaces a profile's content but
    // cannot give it another id.
    const auto found = find_profile(changed.fields.Profile_ID);
    if (found == profiles_.end())
        return false;
    *found = changed;
    return true;
}

bool Peer_Rights::delete_profile(const DB_ID& id)
{
    Guard guard(mutex_);
    const auto found = find_profile(id);
    if (found == profiles_.end())
        return false;
    profiles_.erase(found);
    // Users who had the deleted profile are left with none, so they do not keep an id that is no
    // longer in the list.
    for (Live_User& user : users_)
        if (user.state.profile == id)
            user.state.profile = invalid_db_id;
    return true;
}
