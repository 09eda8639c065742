/*
 * Keeps each notifier in a list, under one mutex, until it is joined. A notifier runs its callback
 * without that mutex, then sets called_ and signals. Later notify calls and join_all take the
 * finished notifiers out of the list, then join and delete them, so no thread has to delete
 * itself.
 */
#include "qjnet/server/qjn_disconnect_notify_thread.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "esl/esl_debug_group.h"
#include "esl/esl_exception.h"

ESL_DEBUG_GROUP(qjn_tunnel)

namespace {

std::mutex threads_mutex;
std::condition_variable thread_called;
// Every notifier not yet joined.
std::vector<QJN_disconnect_notify_thread*> threads;

// The threads whose callback has returned, taken out of the list; the lock is held.
std::vector<QJN_disconnect_notify_thread*> take_called()
{
    std::vector<QJN_disconnect_notify_thread*> taken;
    // With A and C finished and B still running, the list A, B, C becomes B, A, C; A and C are
    // taken and B stays.
    auto first = std::stable_partition(threads.begin(), threads.end(),
                                       [](auto* thread) { return !QJN_disconnect_notify_thread::has_called(thread); });
    taken.assign(first, threads.end());
    threads.erase(first, threads.end());
    return taken;
}

// Their bodies have returned or are about to: the join is short.
void join_and_delete(const std::vector<QJN_disconnect_notify_thread*>& taken)
{
    for (QJN_disconnect_notify_thread* thread : taken)
        thread->stop_join_and_delete();
}

} // namespace

void QJN_disconnect_notify_thread::notify(const QJN_disconnect_callback& callback, int handle_id)
{
    auto* thread = new QJN_disconnect_notify_thread(callback, handle_id);
    std::vector<QJN_disconnect_notify_thread*> finished;
    {
        // The new notifier is listed before it starts, so join_all cannot miss a running one.
        // Erasing under the same lock gives each finished notifier to a single caller, which
        // deletes it once.
        std::lock_guard<std::mutex> guard(threads_mutex);
        finished = take_called();
        threads.push_back(thread);
    }
    thread->start();
    join_and_delete(finished);
}

bool QJN_disconnect_notify_thread::join_all(std::chrono::milliseconds timeout)
{
    std::vector<QJN_disconnect_notify_thread*> finished;
    bool all_called = false;
    {
        std::unique_lock<std::mutex> lock(threads_mutex);
        auto every_callback_returned = [] {
            return std::all_of(threads.begin(), threads.end(), [](auto* t) { return has_called(t); });
        };
        // An empty list meets the condition at once; after a time-out the notifiers that did
        // finish are still taken and joined.
        all_called = thread_called.wait_for(lock, timeout, every_callback_returned);
        finished = take_called();
    }
    join_and_delete(finished);
    return all_called;
}

bool QJN_disconnect_notify_thread::has_called(const QJN_disconnect_notify_thread* thread)
{
    return thread->called_;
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
    // Reached after an exception too; otherwise the notifier would count as unfinished for ever
    // and join_all would wait its full time.
    std::lock_guard<std::mutex> guard(threads_mutex);
    called_ = true;
    thread_called.notify_all();
}
