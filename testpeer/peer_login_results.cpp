/*
 * Maps a login to its forced result, with each access under the mutex.
 */
#include "peer_login_results.h"

void Peer_Login_Results::force(const std::string& login, Login_Result result)
{
    std::lock_guard<std::mutex> lock(mutex_);
    // Forcing a login again replaces its earlier result.
    forced_[login] = result;
}

void Peer_Login_Results::reset(const std::string& login)
{
    std::lock_guard<std::mutex> lock(mutex_);
    forced_.erase(login);
}

void Peer_Login_Results::clear()
{
    std::lock_guard<std::mutex> lock(mutex_);
    forced_.clear();
}

bool Peer_Login_Results::forced(const std::string& login, Login_Result* result) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    const auto found = forced_.find(login);
    // With nothing forced, *result is left as it was, so the caller must look at the return value
    // first.
    if (found == forced_.end())
        return false;
    *result = found->second;
    return true;
}
