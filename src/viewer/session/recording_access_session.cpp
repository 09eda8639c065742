/*
 * Answers the questions of the recording access rights from the program's QJ connection. The
 * connection is looked up anew for each question and never kept, so one that has gone turns into a
 * "not signed in" answer.
 */
#include "viewer/session/recording_access_session.h"

#include "esl/esl_assert.h"
#include "esl/esl_exception.h"
#include "ipc/text/ipc_id_text.h"
#include "viewer/session/qj_connection.h"

namespace Pemtor {

namespace {

// Asks whichever QJ connection exists at the time of the call: the rights
// outlive the connection at the end of the run.
class QJConnectionSession : public RecordingAccessSession
{
public:
    QJConnectionSession()
    {
        // Calls instance() directly, not current(), so that a missing connection throws out of the
        // constructor. Joining signal to signal makes this session emit the logout again with the
        // same cause.
        const bool logoutConnected = static_cast<bool>(
            connect(QJConnection::instance(), &QJConnection::onLogout, this, &RecordingAccessSession::onLogout));
        ESL_ASSERT(logoutConnected &&
                   "RecordingAccess: connect QJConnection onLogout(LogoutCause) to onLogout(LogoutCause)");
    }

    bool isLoggedIn() const override
    {
        QJConnection* connection = current();
        return connection && connection->isLoggedIn();
    }

    DB_ID userId() const override
    {
        QJConnection* connection = current();
        return connection ? connection->userId() : DB_ID_invalid();
    }

    bool subscribeToCallRecProfileNotification(const CallRecProfileSubscribeRequest* arg) override
    {
        QJConnection* connection = current();
        return connection && connection->subscribeToCallRecProfileNotification(arg);
    }

private:
    static QJConnection* current()
    {
        // instance() reports a missing connection by throwing ESL_Exception; as nullptr it becomes
        // false or DB_ID_invalid() in the callers. Other exceptions pass through.
        try
        {
            return QJConnection::instance();
        }
        catch (const ESL_Exception&)
        {
            return nullptr;
        }
    }
};

} // namespace

std::unique_ptr<RecordingAccessSession> makeQJConnectionSession()
{
    return std::make_unique<QJConnectionSession>();
}

} // namespace Pemtor
