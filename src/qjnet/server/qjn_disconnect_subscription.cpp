/*
 * Shares the callback and its mutex between the subscription and the functions it hands out, so a
 * late call finds live state and withdraw waits out a running one.
 */
#include "qjnet/server/qjn_disconnect_subscription.h"

#include <utility>

QJN_disconnect_subscription::QJN_disconnect_subscription(QJN_disconnect_callback callback)
    : state_(std::make_shared<State>())
{
    state_->callback = std::move(callback);
}

QJN_disconnect_subscription::~QJN_disconnect_subscription()
{
    withdraw();
}

QJN_disconnect_callback QJN_disconnect_subscription::callback() const
{
    // Captures the shared state, not this, which may be gone by then.
    return [state = state_](int handle_id) {
        std::lock_guard<std::mutex> guard(state->mutex);
        if (state->callback)
            state->callback(handle_id);
    };
}

void QJN_disconnect_subscription::withdraw()
{
    std::lock_guard<std::mutex> guard(state_->mutex);
    state_->callback = nullptr;
}
