// A sign-in that tests set by hand for the recording access rights: it
// answers as told and records every profile (un)subscription asked of it.
#pragma once

#include <vector>

#include "ipc/callrec_profile.h"
#include "ipc/common_types.h"
#include "viewer/session/recording_access_session.h"

class Fake_Recording_Access_Session : public Pemtor::RecordingAccessSession
{
public:
    bool isLoggedIn() const override { return loggedIn; }
    DB_ID userId() const override { return loggedIn ? user : DB_ID{0, -1}; }
    bool subscribeToCallRecProfileNotification(const CallRecProfileSubscribeRequest* arg) override
    {
        subscriptions.push_back(*arg);
        return subscribeResult;
    }

    bool loggedIn = true;
    DB_ID user{1, 101};
    bool subscribeResult = true;
    std::vector<CallRecProfileSubscribeRequest> subscriptions;
};
