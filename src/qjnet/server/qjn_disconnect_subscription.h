// A tunnel's disconnect callback that its owner withdraws before it goes.
// The network layer tells of a tunnel's end from a thread of its own, which
// may run after the owner closed the tunnel or while the owner is destroyed;
// once withdraw has returned the callback is not running and never runs
// again, so a notice reaches a live owner or nobody.
#pragma once

#include <memory>
#include <mutex>

#include "qjnet/server/qjn_disconnect_notify_thread.h"

class QJN_disconnect_subscription
{
public:
    explicit QJN_disconnect_subscription(QJN_disconnect_callback callback);
    // Withdraws.
    ~QJN_disconnect_subscription();
    QJN_disconnect_subscription(const QJN_disconnect_subscription&) = delete;
    QJN_disconnect_subscription& operator=(const QJN_disconnect_subscription&) = delete;

    // What to hand to the network layer with the tunnel; it may be called
    // after this object is gone, and then does nothing.
    QJN_disconnect_callback callback() const;
    // Waits for a call under way to return; never from inside the callback,
    // which would wait for itself.
    void withdraw();

private:
    struct State
    {
        // Held while the callback runs.
        std::mutex mutex;
        QJN_disconnect_callback callback;
    };
    std::shared_ptr<State> state_;
};
