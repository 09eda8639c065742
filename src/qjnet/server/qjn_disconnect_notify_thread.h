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
    // Starts a thread that calls the callback with the id and deletes itself.
    static void notify(const QJN_disconnect_callback& callback, int handle_id);
    // Waits until every thread started by notify has called its callback and
    // handed itself to the thread manager's care (it then deletes itself, and
    // the manager's stop waits for that). False when the time ran out. The
    // network layer's shut-down calls it, so the thread manager never stops
    // while such a thread is still unaccounted for.
    static bool wait_for_started(std::chrono::milliseconds timeout);

private:
    QJN_disconnect_notify_thread(const QJN_disconnect_callback& callback, int handle_id);
    void execute() override;

    QJN_disconnect_callback callback_;
    int handle_id_;
};
