// Sends a viewer's notifications in order from a thread of its own, so a
// served call can answer first. A viewer announces its hop name on its
// tunnel just before its first calls, so a notification that cannot reach it
// yet is tried again for a while before it is given up. A notification
// belongs to the viewer's session it was posted in: once that session ends
// (Viewer_Notifier::end_session) it is not sent, so it never reaches a later
// session under the same name.
#pragma once

#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "pending_notification.h"
#include "viewer_notifier.h"

class Notification_Queue
{
public:
    // The notifier stays with the caller and must outlive the queue.
    explicit Notification_Queue(Viewer_Notifier& notifier);
    // Drops what was not sent yet.
    ~Notification_Queue();
    Notification_Queue(const Notification_Queue&) = delete;
    Notification_Queue& operator=(const Notification_Queue&) = delete;

    // Goes to the viewer's current session.
    void post(const std::string& viewer, const std::vector<Pending_Notification>& notifications);

private:
    struct Item
    {
        std::string viewer;
        Viewer_Notifier::Session session = 0;
        Pending_Notification notification;
    };

    void run();
    void deliver(const Item& item);

    Viewer_Notifier& notifier_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Item> items_;
    bool stopping_ = false;
    std::thread thread_;
};
