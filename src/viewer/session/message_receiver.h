// The GUI thread's end of the QJ system's notifications: the events that the
// notification server posts from its worker threads become Qt signals here.
#pragma once

#include <QObject>

#include "ipc/callrec_profile.h"
#include "ipc/change_records.h"
#include "ipc/common_types.h"
#include "ipc/pemtor_notify.h"
#include "viewer/session/pemtor_events.h"

class QEvent;

namespace Pemtor {

// The events that carry notifications to the receiver.
using IniFileEvent = Pemtor_Event<INI_FILE>;
using UploadLogEvent = Pemtor_Data_Event<UPLOAD_LOG, ELogAmount>;
using NotifyEvent = XRPC_Clone_Event<NOTIFY, IPC_Pemtor_Notify::CLNT_UI_Pemtor_Notification,
                                     IPC_Pemtor_Notify::XDR_CLNT_UI_Pemtor_Notification>;

class MessageReceiver : public QObject
{
    Q_OBJECT

public:
    // The one receiver, an ESL_Singleton made on first use; it always lives on
    // the GUI thread, whichever thread makes it.
    static MessageReceiver* instance();

    MessageReceiver();
    MessageReceiver(const MessageReceiver&) = delete;
    MessageReceiver& operator=(const MessageReceiver&) = delete;

    // The texts and arrays inside a record argument belong to the event being
    // delivered and are freed when the emitting returns: a receiver copies
    // whatever it keeps, and connects directly (on the GUI thread).
signals:
    void userDeleted();
    void forcedLogout();
    void opAssignment(TChangeOpAssignBody opAssign);
    void userInfo(TChangeUserInfo info);
    void callRecProfileDeleted(DB_ID profileId);
    void callRecProfileChanged(CallRecProfile profileData);
    void iniFileUpdateReceived();
    void uploadLogRequested(ELogAmount logAmount);

protected:
    void customEvent(QEvent* event) override;

private:
    void deliver(QEvent* event);
    void processNotify(const IPC_Pemtor_Notify::CLNT_UI_Pemtor_Notification& notification);
};

} // namespace Pemtor
