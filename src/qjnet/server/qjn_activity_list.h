// A server's list of tunnels ordered by their last input or last output, most
// recent first, threaded through links in the tunnels themselves, so that the
// keep-alive walk starts at the oldest and stops at the first that needs nothing.
#pragma once

#include "qjnet/server/qjn_event_handle_check.h"

class QJN_activity_list
{
public:
    using Link_Of = QJN_activity_link& (QJN_event_handle_check::*)();

    explicit QJN_activity_list(Link_Of link_of) : link_of_(link_of) {}
    QJN_activity_list(const QJN_activity_list&) = delete;
    QJN_activity_list& operator=(const QJN_activity_list&) = delete;

    // Puts the handle at the front, taking it out of its old place first.
    void move_to_front(QJN_event_handle_check* handle);
    void remove(QJN_event_handle_check* handle);
    bool contains(QJN_event_handle_check* handle);
    QJN_event_handle_check* front() const { return front_; }
    QJN_event_handle_check* back() const { return back_; }
    // The handle before it (towards the front), or null.
    QJN_event_handle_check* prev(QJN_event_handle_check* handle) { return (handle->*link_of_)().prev; }
    QJN_event_handle_check* next(QJN_event_handle_check* handle) { return (handle->*link_of_)().next; }

private:
    Link_Of link_of_;
    QJN_event_handle_check* front_ = nullptr;
    QJN_event_handle_check* back_ = nullptr;
};
