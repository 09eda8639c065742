/*
 * Receives the QJ system's notification calls and hands each one that carries work to the GUI
 * thread as an event. The calls return once the event is posted, without waiting for its handling.
 */
#include "viewer/session/pemtor_notify_impl.h"

#include <QCoreApplication>

#include "esl/esl_debug_group.h"
#include "esl/esl_singleton.h"
#include "esl/esl_tsan.h"
#include "viewer/session/message_receiver.h"
#include "viewer/session/pemtor_events.h"

ESL_DEBUG_GROUP(pemtor_notify_srv)

XRPC_Interface* IPC_Pemtor_Notify::PemtorNotify::create_server(XRPC_Server_Dispatcher*)
{
    ESL_DEBUG_PRINT(2, "PemtorNotify::create_server()\n");
    return PemtorNotify_impl::instance();
}

PemtorNotify_impl* PemtorNotify_impl::instance()
{
    return ESL_Singleton<PemtorNotify_impl>::instance();
}

void PemtorNotify_impl::release() {}

void PemtorNotify_impl::ping() {}

void PemtorNotify_impl::notify(IPC_Pemtor_Notify::CLNT_UI_Pemtor_Notification* notification)
{
    // The event takes over the record's allocations here, before the call returns to the owner of
    // the record.
    forward(new Pemtor::NotifyEvent(notification));
}

void PemtorNotify_impl::ini_file_update()
{
    forward(new Pemtor::IniFileEvent);
}

void PemtorNotify_impl::upload_log_request(ELogAmount amount)
{
    forward(new Pemtor::UploadLogEvent(amount));
}

// Runs on the server's worker threads: posting is the only thread-safe way
// into the GUI thread's state, and Qt keeps the order of posting.
void PemtorNotify_impl::forward(QEvent* event)
{
    ESL_DEBUG_PRINT(2, "PemtorNotify_impl::__forward__(): %s event\n", Pemtor::eventTypeText(event->type()));
    // Pairs with the acquire in MessageReceiver::customEvent. It must come before the post: from
    // then on Qt owns the event and may already have deleted it.
    ESL_tsan_release(event);
    QCoreApplication::postEvent(Pemtor::MessageReceiver::instance(), event);
}
