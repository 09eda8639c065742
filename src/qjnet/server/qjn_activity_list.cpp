/*
 * Keeps a doubly linked list whose links lie in the handles; link_of_ selects which of a handle's
 * links this list uses, so one handle can be in two lists.
 */
#include "qjnet/server/qjn_activity_list.h"

void QJN_activity_list::move_to_front(QJN_event_handle_check* handle)
{
    if (front_ == handle)
        return;
    remove(handle);
    QJN_activity_link& link = (handle->*link_of_)();
    link.next = front_;
    if (front_)
        (front_->*link_of_)().prev = handle;
    front_ = handle;
    if (!back_)
        back_ = handle;
}

void QJN_activity_list::remove(QJN_event_handle_check* handle)
{
    if (!contains(handle))
        return;
    QJN_activity_link& link = (handle->*link_of_)();
    if (link.prev)
        (link.prev->*link_of_)().next = link.next;
    else
        front_ = link.next;
    if (link.next)
        (link.next->*link_of_)().prev = link.prev;
    else
        back_ = link.prev;
    // Cleared because contains takes a non-null link as membership.
    link = QJN_activity_link();
}

bool QJN_activity_list::contains(QJN_event_handle_check* handle)
{
    const QJN_activity_link& link = (handle->*link_of_)();
    // A sole member has two null links, so only front_ tells it from a handle outside the list.
    return link.prev || link.next || front_ == handle;
}
