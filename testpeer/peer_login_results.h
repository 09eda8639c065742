// Login results forced on single users by the control input, so a viewer's
// handling of every answer can be tried. Safe from any thread.
#pragma once

#include <map>
#include <mutex>
#include <string>

#include "ipc/login_types.h"

class Peer_Login_Results
{
public:
    // The next logins of the user answer this result, whatever the password.
    void force(const std::string& login, Login_Result result);
    // Back to the answer of users.json.
    void reset(const std::string& login);
    void clear();
    // True and the result when one is forced for the login.
    bool forced(const std::string& login, Login_Result* result) const;

private:
    mutable std::mutex mutex_;
    std::map<std::string, Login_Result> forced_;
};
