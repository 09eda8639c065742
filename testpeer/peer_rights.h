// What the QJ system holds about its users' rights right now: the
// call-recording profiles, each user's profile and operator assignments. It
// starts as users.json says and follows the control commands, so a viewer
// that signs in again gets the changed state. Safe from any thread.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "esl/esl_sync.h"
#include "peer_users.h"

class Peer_Rights
{
public:
    struct User_State
    {
        DB_ID user = invalid_db_id;
        std::string extension;
        DB_ID profile = invalid_db_id;
        std::vector<AgentAssignment> assignments;
    };

    // Starts over from the users' description.
    void reset(const Peer_Users& users);

    // False for a login the peer does not know.
    bool user_state(const std::string& login, User_State* state) const;
    // False for an unknown (or deleted) profile.
    bool profile(const DB_ID& id, Peer_Profile* profile) const;
    // A profile by its name or its dbID; false when there is none.
    bool find_profile(const std::string& text, DB_ID* id) const;

    // Each returns false when the login or the item is unknown.
    // Adds the assignment or replaces the user's one for the same group;
    // added tells which.
    bool store_assignment(const std::string& login, const AgentAssignment& assignment, bool* added);
    bool delete_assignment(const std::string& login, const DB_ID& group);
    bool set_profile_of(const std::string& login, const DB_ID& profile);
    // The profile's fields and name become these (its id stays).
    bool change_profile(const Peer_Profile& changed);
    // Users holding the profile are left without one.
    bool delete_profile(const DB_ID& id);

private:
    struct Live_User
    {
        std::string login;
        User_State state;
    };

    Live_User* find_user(const std::string& login);
    const Live_User* find_user(const std::string& login) const;
    std::vector<Peer_Profile>::iterator find_profile(const DB_ID& id);

    mutable ESL_Thread_Mutex mutex_;
    std::vector<Live_User> users_;
    std::vector<Peer_Profile> profiles_;
};
