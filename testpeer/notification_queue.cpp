/*
 * One worker thread sends what callers post: post appends under the mutex, run takes entries from
 * the front, and deliver repeats an entry until the notifier answers anything but unreachable or
 * the time is up. An entry being retried holds back those behind it, whichever viewer they are
 * for, and that keeps the order.
 */
#include "notification_queue.h"

#include <algorithm>
#include <chrono>
#include <cstdio>

namespace {

constexpr auto kGiveUpAfter = std::chrono::seconds(5);
constexpr auto kRetryEvery = std::chrono::milliseconds(20);

} // namespace

Notification_Queue::Notification_Queue(Viewer_Notifier& notifier) : notifier_(notifier)
{
    thread_ = std::thread([this] { run(); });
}

Notification_Queue::~Notification_Queue()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

void Notification_Queue::post(const std::string& viewer, const std::vector<Pending_Notification>& notifications)
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Looked up once, at posting time, so the whole batch carries the session current now and
        // not the one current at delivery.
        const Viewer_Notifier::Session session = notifier_.session_of(viewer);
        for (const Pending_Notification& notification : notifications)
            items_.push_back(Item{viewer, session, notification});
    }
    wake_.notify_all();
}

void Notification_Queue::run()
{
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;)
    {
        wake_.wait(lock, [this] { return stopping_ || !items_.empty(); });
        // Tested before the queue is read, so entries still waiting are dropped at shutdown.
        if (stopping_)
            return;
        // A copy, because the entry leaves the deque and the mutex is released while it is
        // delivered.
        const Item item = items_.front();
        items_.pop_front();
        lock.unlock();
        deliver(item);
        lock.lock();
    }
}

// No lock is held over a try: the session's end does not wait for one.
void Notification_Queue::deliver(const Item& item)
{
    const auto deadline = std::chrono::steady_clock::now() + kGiveUpAfter;
    while (notifier_.notify_in_session(item.viewer, item.session, item.notification) ==
           Viewer_Notifier::Delivery::unreachable)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        // Sleeps 20 ms, or less when the deadline is nearer; a post also wakes it, but only
        // stopping_ ends the wait early.
        if (wake_.wait_until(lock, std::min(deadline, std::chrono::steady_clock::now() + kRetryEvery),
                             [this] { return stopping_; }))
            return;
        if (std::chrono::steady_clock::now() >= deadline)
        {
            std::fprintf(stderr, "pemtor-testpeer: gave up notifying %s: %s\n", item.viewer.c_str(),
                         item.notification.what().c_str());
            return;
        }
    }
}
