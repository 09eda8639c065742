#include "qjnet/server/qjn_disconnect_notify_thread.h"

#include <condition_variable>
#include <mutex>

#include "esl/esl_debug_group.h"
#include "esl/esl_exception.h"

ESL_DEBUG_GROUP(qjn_tunnel)

namespace {

// Threads started and not yet detached: until they detach, the thread manager
// counts them as running but does not know they will end by themselves.
std::mutex started_mutex;
std::condition_variable started_done;
int started_count = 0;

void started_thread_detached()
{
    std::lock_guard<std::mutex> guard(started_mutex);
    if (--started_count == 0)
        started_done.notify_all();
}

} // namespace

void QJN_disconnect_notify_thread::notify(const QJN_disconnect_callback& callback, int handle_id)
{
    auto* thread = new QJN_disconnect_notify_thread(callback, handle_id);
    {
        std::lock_guard<std::mutex> guard(started_mutex);
        ++started_count;
    }
    thread->start();
}

bool QJN_disconnect_notify_thread::wait_for_started(std::chrono::milliseconds timeout)
{
    std::unique_lock<std::mutex> lock(started_mutex);
    return started_done.wait_for(lock, timeout, [] { return started_count == 0; });
}

QJN_disconnect_notify_thread::QJN_disconnect_notify_thread(const QJN_disconnect_callback& callback, int handle_id)
    : ESL_Thread("t_disconnect_notify"), callback_(callback), handle_id_(handle_id)
{}

void QJN_disconnect_notify_thread::execute()
{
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
    // Only the count is touched from here on: the thread may be deleted.
    started_thread_detached();
}
