// Tells the application that a tunnel has ended, from a short-lived thread of
// its own ("t_disconnect_notify"), so that the callback never runs on a server
// thread nor under a tunnel's lock.
#pragma once

#include <chrono>
#include <functional>

#include "esl/esl_thread.h"

using QJN_disconnect_callback = std::function<void(int handle_id)>;

class QJN_disconnect_notify_thread : public ESL_Thread
{
public:
    // Starts a thread that calls the callback with the id. The threads are
    // kept here: each notify joins those whose callback has returned.
    static void notify(const QJN_disconnect_callback& callback, int handle_id);
    // Waits until every thread started by notify has called its callback,
    // then joins and deletes them. False when the time ran out; those still
    // in their callback stay, and the thread manager's stop names them. The
    // network layer's shut-down calls it.
    static bool join_all(std::chrono::milliseconds timeout);
    // Whether its callback has returned; with the threads' common mutex held.
    static bool has_called(const QJN_disconnect_notify_thread* thread);

private:
    QJN_disconnect_notify_thread(const QJN_disconnect_callback& callback, int handle_id);
    void execute() override;

    QJN_disconnect_callback callback_;
    int handle_id_;
    // Guarded by the threads' common mutex.
    bool called_ = false;
};
