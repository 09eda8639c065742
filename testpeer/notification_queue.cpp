#include "notification_queue.h"

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "viewer_notifier.h"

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
        const unsigned long session = sessions_[viewer];
        for (const Pending_Notification& notification : notifications)
            items_.push_back(Item{viewer, session, notification});
    }
    wake_.notify_all();
}

void Notification_Queue::end_session(const std::string& viewer)
{
    std::lock_guard<std::mutex> sending(sending_);
    std::lock_guard<std::mutex> lock(mutex_);
    ++sessions_[viewer];
}

void Notification_Queue::run()
{
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;)
    {
        wake_.wait(lock, [this] { return stopping_ || !items_.empty(); });
        if (stopping_)
            return;
        const Item item = items_.front();
        items_.pop_front();
        lock.unlock();
        deliver(item);
        lock.lock();
    }
}

void Notification_Queue::deliver(const Item& item)
{
    const auto deadline = std::chrono::steady_clock::now() + kGiveUpAfter;
    while (!try_once(item))
    {
        std::unique_lock<std::mutex> lock(mutex_);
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

bool Notification_Queue::try_once(const Item& item)
{
    std::lock_guard<std::mutex> sending(sending_);
    if (session_current(item))
        return notifier_.notify(item.viewer, item.notification, true);
    std::printf("session of %s ended: %s not sent\n", item.viewer.c_str(), item.notification.what().c_str());
    std::fflush(stdout);
    return true;
}

bool Notification_Queue::session_current(const Item& item)
{
    std::lock_guard<std::mutex> lock(mutex_);
    return sessions_[item.viewer] == item.session;
}
