// Tells the application that a tunnel has ended, from a short-lived thread of
// its own ("t_disconnect_notify"), so that the callback never runs on a server
// thread nor under a tunnel's lock.
#pragma once

#include <functional>

#include "esl/esl_thread.h"

using QJN_disconnect_callback = std::function<void(int handle_id)>;

class QJN_disconnect_notify_thread : public ESL_Thread
{
public:
    // Starts a thread that calls the callback with the id and deletes itself.
    static void notify(const QJN_disconnect_callback& callback, int handle_id);

private:
    QJN_disconnect_notify_thread(const QJN_disconnect_callback& callback, int handle_id);
    void execute() override;

    QJN_disconnect_callback callback_;
    int handle_id_;
};
