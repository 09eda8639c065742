// Sends a viewer's notifications in order from a thread of its own, so a
// served call can answer first. A viewer announces its hop name on its
// tunnel just before its first calls, so a notification that cannot reach it
// yet is tried again for a while before it is given up. A notification
// belongs to the viewer's session it was posted in: once that session ends
// it is not sent, so it never reaches a later session under the same name.
#pragma once

#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "pending_notification.h"

class Viewer_Notifier;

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
    // The viewer's session ended (logout, dropped tunnel) or a new login of
    // it begins one: what the session left unsent is dropped. Waits for a
    // send to the viewer in progress, so none of the session's starts after.
    void end_session(const std::string& viewer);

private:
    struct Item
    {
        std::string viewer;
        unsigned long session = 0;
        Pending_Notification notification;
    };

    void run();
    void deliver(const Item& item);
    // One try, unless the item's session is over; true when done with it.
    bool try_once(const Item& item);
    bool session_current(const Item& item);

    Viewer_Notifier& notifier_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Item> items_;
    // Each viewer's current session; a viewer not named is in its first.
    std::map<std::string, unsigned long> sessions_;
    bool stopping_ = false;
    // Held over each try to send, taken before mutex_.
    std::mutex sending_;
    std::thread thread_;
};
