// The viewers signed in to the peer, by hop name ("pemtor:<login>"): whose
// login each one is, the channel its client gate calls came on (its tunnel
// carries it), and the profiles it asked to hear about. Safe from any thread.
#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

#include "esl/esl_sync.h"
#include "peer_users.h"

class Peer_Sessions
{
public:
    // The hop name a viewer takes after signing in with the login.
    static std::string viewer_of(const std::string& login);

    void signed_in(const std::string& viewer, const std::string& login, int channel);
    void signed_out(const std::string& viewer);
    // False when the viewer is not signed in.
    bool login_of(const std::string& viewer, std::string* login) const;
    // -1 when the viewer is not signed in.
    int channel_of(const std::string& viewer) const;

    void subscribe(const std::string& viewer, const DB_ID& profile, bool on);
    // The viewers that hear about the profile.
    std::vector<std::string> subscribers(const DB_ID& profile) const;

private:
    struct Session
    {
        std::string login;
        int channel = -1;
        std::set<DB_ID> profiles;
    };

    mutable ESL_Thread_Mutex mutex_;
    std::map<std::string, Session> sessions_;
};
