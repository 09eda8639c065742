// A disconnect callback handed over through a subscription: withdrawing it
// waits for a call under way, and no call reaches it afterwards.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <gtest/gtest.h>
#include <mutex>
#include <thread>

#include "qjnet/server/qjn_disconnect_notify_thread.h"
#include "qjnet/server/qjn_disconnect_subscription.h"
#include "tunnel_test_support.h"

namespace {

// Holds whoever waits until it is opened.
class Gate
{
public:
    void wait()
    {
        std::unique_lock<std::mutex> lock(mutex_);
        opened_.wait(lock, [this] { return open_; });
    }
    void open()
    {
        std::lock_guard<std::mutex> guard(mutex_);
        open_ = true;
        opened_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable opened_;
    bool open_ = false;
};

// Opens the gate as it goes.
struct Gate_Opener
{
    Gate& gate;
    ~Gate_Opener() { gate.open(); }
};

} // namespace

TEST(QJN_Disconnect_Subscription, WithdrawingWaitsForTheCallUnderWayAndStopsLaterOnes)
{
    Gate held;
    std::atomic<int> calls{0};
    std::atomic<bool> entered{false};
    QJN_disconnect_subscription subscription([&](int) {
        ++calls;
        entered = true;
        held.wait();
    });
    // Gone before the subscription: a failed assertion below never leaves
    // its withdrawal waiting for a held call.
    const Gate_Opener opener{held};
    QJN_disconnect_notify_thread::notify(subscription.callback(), 7);
    ASSERT_TRUE(wait_for([&] { return entered.load(); }, 60000));

    std::atomic<bool> withdrawn{false};
    std::thread withdrawer([&] {
        subscription.withdraw();
        withdrawn = true;
    });
    // A withdrawal that did not wait would come back while the call is held;
    // it has a while to show that (one that waits never comes back sooner).
    EXPECT_FALSE(wait_for([&] { return withdrawn.load(); }, 200));
    held.open();
    withdrawer.join();

    QJN_disconnect_notify_thread::notify(subscription.callback(), 8);
    ASSERT_TRUE(QJN_disconnect_notify_thread::join_all(std::chrono::seconds(60)));
    EXPECT_EQ(calls, 1);
}
