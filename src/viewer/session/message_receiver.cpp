/*
 * Turns events posted from other threads into Qt signals on the GUI thread. customEvent takes an
 * event from the queue, deliver picks the signal by the event's type number, and processNotify
 * splits a protocol notification further by its own message type. A signal's arguments may point
 * into the event, which Qt deletes once customEvent has returned, so directly connected receivers
 * finish with them in time.
 */
#include "viewer/session/message_receiver.h"

#include <QCoreApplication>
#include <QEvent>
#include <QThread>
#include <exception>

#include "esl/esl_debug_group.h"
#include "esl/esl_exception.h"
#include "esl/esl_singleton.h"
#include "esl/esl_tsan.h"

// The debug group that the log lines below belong to.
ESL_DEBUG_GROUP(message_receiver)

namespace Pemtor {

namespace {

// Queued connections and string signatures find the argument types by name.
void registerArgumentTypes()
{
    // The registered string must match the type as the signal declarations spell it; a queued
    // connection with an unregistered type is refused at run time.
    qRegisterMetaType<TChangeOpAssignBody>("TChangeOpAssignBody");
    qRegisterMetaType<TChangeUserInfo>("TChangeUserInfo");
    qRegisterMetaType<DB_ID>("DB_ID");
    qRegisterMetaType<CallRecProfile>("CallRecProfile");
    qRegisterMetaType<ELogAmount>("ELogAmount");
}

} // namespace

MessageReceiver* MessageReceiver::instance()
{
    return ESL_Singleton<MessageReceiver>::instance();
}

MessageReceiver::MessageReceiver()
{
    setObjectName("messageReceiver");
    registerArgumentTypes();
    // Events posted here must be delivered by the GUI thread's loop, also when
    // a worker thread happens to make the receiver.
    if (QCoreApplication* application = QCoreApplication::instance())
        moveToThread(application->thread());
    ESL_DEBUG_PRINT(2, "MessageReceiver created\n");
}

// Signals run their receivers at once: whatever a receiver throws stops here,
// never in Qt's event loop.
void MessageReceiver::customEvent(QEvent* event)
{
    // Posted from the notification server's threads.
    ESL_tsan_acquire(event);
    // ESL_Exception has a handler of its own because its text comes from message(), not what().
    // After either handler the event counts as handled, and the next one is delivered normally.
    try
    {
        deliver(event);
    }
    catch (const ESL_Exception& e)
    {
        ESL_DEBUG_PRINT(0, "MessageReceiver::customEvent(): exception: %s\n", e.message());
    }
    catch (const std::exception& e)
    {
        ESL_DEBUG_PRINT(0, "MessageReceiver::customEvent(): exception: %s\n", e.what());
    }
}

// The casts below trust the type number alone: an event posted here with one of these numbers must
// be of the class that message_receiver.h pairs with it, or the cast reads foreign memory.
void MessageReceiver::deliver(QEvent* event)
{
    const int type = event->type();
    ESL_DEBUG_PRINT(2, "MessageReceiver::customEvent(%s)\n", eventTypeText(type));
    switch (type)
    {
    case UPLOAD_LOG:
    {
        const ELogAmount amount = static_cast<UploadLogEvent*>(event)->value();
        ESL_DEBUG_PRINT(2, "MessageReceiver: UPLOAD_LOG %s\n", NAME_ELogAmount(amount));
        emit uploadLogRequested(amount);
        break;
    }
    // record() refers into the event and is not a copy, so nothing in processNotify may outlive
    // this call.
    case NOTIFY: processNotify(static_cast<NotifyEvent*>(event)->record()); break;
    case INI_FILE:
        ESL_DEBUG_PRINT(2, "MessageReceiver: INI_FILE\n");
        emit iniFileUpdateReceived();
        break;
    default:
        ESL_DEBUG_PRINT(1, "MessageReceiver::customEvent(): Unexpected event\n");
        QObject::customEvent(event);
        break;
    }
}

void MessageReceiver::processNotify(const IPC_Pemtor_Notify::CLNT_UI_Pemtor_Notification& notification)
{
    ESL_DEBUG_PRINT(2, "MessageReceiver::processNotify(): Type = %s\n",
                    NAME_CLNT_UI_Pemtor_MsgType(notification._Type));
    // _Type decides which member of the record is read; the others are left alone, as they need
    // not hold anything for this type.
    switch (notification._Type)
    {
    case UI_PMTM_SOURCE_DELETED: emit userDeleted(); break;
    case UI_PMTM_FORCED_LOGOUT: emit forcedLogout(); break;
    case UI_PMTM_OP_ASSIGN: emit opAssignment(notification.OpAssign.Body); break;
    case UI_PMTM_USER_INFO: emit userInfo(notification.UserInfo); break;
    case UI_PMTM_CALLRECPROFILE_DELETED: emit callRecProfileDeleted(notification.ProfileID); break;
    case UI_PMTM_CALLRECPROFILE_CHANGED: emit callRecProfileChanged(notification.ProfileData); break;
    // An unknown type emits no signal, so receivers never see a record they cannot interpret.
    default: ESL_DEBUG_PRINT(1, "MessageReceiver::processNotify(): Unexpected message type. Ignored.\n"); break;
    }
}

} // namespace Pemtor
