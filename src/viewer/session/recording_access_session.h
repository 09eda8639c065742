// What the recording access rights ask of the QJ connection: whether and as
// whom the user is signed in, the profile subscriptions, and the end of a
// sign-in. Tests put a fake in its place.
#pragma once

#include <memory>

#include <QObject>

#include "ipc/callrec_profile.h"
#include "ipc/common_types.h"
#include "viewer/session/logout_cause.h"

namespace Pemtor {

class RecordingAccessSession : public QObject
{
    Q_OBJECT

public:
    ~RecordingAccessSession() override = default;

    virtual bool isLoggedIn() const = 0;
    // {0, -1} when not signed in.
    virtual DB_ID userId() const = 0;
    virtual bool subscribeToCallRecProfileNotification(const CallRecProfileSubscribeRequest* arg) = 0;

signals:
    void onLogout(Pemtor::LogoutCause cause);
};

// The program's QJ connection: every call asks the current one, and without
// one the user counts as not signed in. The end of a sign-in is followed on
// the connection that exists now; throws ESL_Exception when there is none.
std::unique_ptr<RecordingAccessSession> makeQJConnectionSession();

} // namespace Pemtor
