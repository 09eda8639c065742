/*
 * Runs one callback on a thread that keeps its own copy of it, so notify() returns without waiting
 * for the callback to finish.
 */
#include "qjnet/qjn_disconnect_notify_thread.h"

#include "esl/esl_debug_group.h"
#include "esl/esl_exception.h"

ESL_DEBUG_GROUP(qjn_tunnel)

void QJN_disconnect_notify_thread::notify(const QJN_disconnect_callback& callback, int handle_id)
{
    auto* thread = new QJN_disconnect_notify_thread(callback, handle_id);
    thread->start();
}

QJN_disconnect_notify_thread::QJN_disconnect_notify_thread(const QJN_disconnect_callback& callback, int handle_id)
    : ESL_Thread("t_disconnect_notify"), callback_(callback), handle_id_(handle_id)
{
}

void QJN_disconnect_notify_thread::execute()
{
    // An exception must not leave the thread's body: it is logged, and the detach below still
    // runs.
    try
    {
        callback_(handle_id_);
    }
    catch (const ESL_Exception& e)
    {
        ESL_DEBUG_PRINT(0, "Exception in QJN_disconnect_notify_thread: '%s'\n", e.message());
    }
    catch (...)
    {
        ESL_DEBUG_PRINT(0, "Exception in QJN_disconnect_notify_thread\n");
    }
    detach_and_stop();
}
