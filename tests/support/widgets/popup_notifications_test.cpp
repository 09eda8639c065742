/*
 * Drives the notification manager with fake records, a fake placement and a fixed clock, so that
 * queueing, ageing and layout can be followed without waiting. A record passed to notify is queued
 * and referenced; a layout pass then asks the placement for room and a position and the record for
 * its popup. Expiry, replacement, an outside deletion or closing all removes the record again and
 * drops its reference. Tests call tick() themselves in place of the one-second timer and clear the
 * queue before their records go out of scope.
 */
#include "support/widgets/popup_notifications.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QWidget>
#include <memory>
#include <vector>

#include "common/captured_log.h"
#include "support/exec/time_of_day.h"

namespace {

using PopupNtf::INotificationInfo;
using PopupNtf::NotificationManagerBase;

// A record that counts its references and the popups it made.
class Record : public INotificationInfo
{
public:
    Record(QString id, unsigned long lifetime, bool makesPopups = true)
        : id_(std::move(id)), lifetime_(lifetime), makesPopups_(makesPopups)
    {}

    QString id() const override { return id_; }
    unsigned long timeout() const override { return lifetime_; }
    QWidget* createWidgetInstance() override
    {
        // Null plays the part of a popup that could not be created; popupsMade is not raised for
        // it.
        if (!makesPopups_)
            return nullptr;
        auto* popup = new QWidget(nullptr, Qt::Tool);
        // Closing only schedules the deletion, so lastPopup can still be asked for its visibility
        // until the deferred deletes are delivered.
        popup->setAttribute(Qt::WA_DeleteOnClose);
        popup->resize(100, 40);
        ++popupsMade;
        lastPopup = popup;
        return popup;
    }
    // The count is only recorded and never deletes the object, because the tests keep their
    // records on the stack. Zero means that the manager has let go.
    void addReference() override { ++references; }
    void dropReference() override { --references; }

    int references = 0;
    int popupsMade = 0;
    QWidget* lastPopup = nullptr;

private:
    QString id_;
    unsigned long lifetime_;
    bool makesPopups_;
};

// Room for a fixed number of popups, stacked 100 pixels apart.
class Placement : public PopupNtf::IPopupPlacement
{
public:
    explicit Placement(int room) : room_(room) {}
    void reset() override { placed_ = 0; }
    // Each call uses up one place, so the first popup after reset() lands at y 0, the second at y
    // 100. The counter is shared with hasRoom(), which is how the room runs out.
    QPoint position(QWidget*) override { return QPoint(10, 100 * placed_++); }
    bool hasRoom() override { return placed_ < room_; }
    // Counts finished layout passes, which lets a test tell whether an event caused a new layout.
    void finish() override { ++passes; }

    int passes = 0;

private:
    int room_;
    int placed_ = 0;
};

class Manager : public NotificationManagerBase
{
public:
    Manager(unsigned maximum, unsigned long lifetime, int room)
        : placement(room), maximum_(maximum), lifetime_(lifetime)
    {}

    unsigned long defaultTimeout() const override { return lifetime_; }
    unsigned maxNotifications() const override { return maximum_; }
    PopupNtf::IPopupPlacement* popupPlacement() override { return &placement; }
    // Hands the base class's timer out as const, so tests can read its interval and state but not
    // disturb it.
    const QTimer& expirationTimer() { return NotificationManagerBase::expirationTimer(); }
    // What the timer does when it fires.
    void tick()
    {
        // A single-shot timer is already inactive when it fires. Without this stop the manager
        // would find a running timer, leave it alone, and the next interval would not be set.
        NotificationManagerBase::expirationTimer().stop();
        oneSecondTimeout();
    }

    Placement placement;

private:
    unsigned maximum_;
    unsigned long lifetime_;
};

class PopupNotificationsTest : public ::testing::Test
{
protected:
    // At 200 ms past the second the first interval has a known length, whatever the real time is.
    void SetUp() override { standAt(200); }
    void TearDown() override
    {
        // The source is global, so the fixed clock is taken away here before it can reach other
        // tests.
        setTimeOfDaySource({});
        // No event loop runs in these tests, so deferred deletes have to be delivered explicitly.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    void standAt(int millisecond)
    {
        setTimeOfDaySource([millisecond] { return QTime(12, 0, 0, millisecond); });
    }
    // Where the record's popup is shown; (-1, -1) when it is not.
    static QPoint placeOf(const Record& record)
    {
        // Call this only while the popup object exists: lastPopup is not cleared when the widget
        // is deleted and would then dangle.
        return record.lastPopup != nullptr && record.lastPopup->isVisible() ? record.lastPopup->pos() : QPoint(-1, -1);
    }
    void closeAll(Manager& manager)
    {
        // The tests declare their records after the manager, so the records are destroyed first.
        // Emptying the queue beforehand keeps the manager from holding pointers to dead records.
        manager.closeAllNotifications();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
};

TEST_F(PopupNotificationsTest, AFullQueueRefusesEvenAKnownId)
{
    // The limit is 3, so a, b and c fill the queue. The limit is applied before ids are compared,
    // which is why a2 is refused although it would only replace a.
    Manager manager(3, 10, 5);
    Record a("a", 0), b("b", 0), c("c", 0), a2("a", 0), d("d", 0);
    for (Record* record : {&a, &b, &c})
        EXPECT_EQ(manager.notify(record), NotificationManagerBase::NotifyQueued);
    EXPECT_EQ(manager.notify(&a2), NotificationManagerBase::NotifyTooMany);
    EXPECT_EQ(manager.notify(&d), NotificationManagerBase::NotifyTooMany);
    // A refused record must not be referenced, since nothing would ever drop that reference.
    EXPECT_EQ(a2.references + d.references, 0);
    EXPECT_EQ(a.references, 1);

    manager.notificationObsolete("b");
    EXPECT_EQ(b.references, 0);
    EXPECT_FALSE(manager.isNotificationActive("b"));
    EXPECT_EQ(manager.notify(&d), NotificationManagerBase::NotifyQueued);
    EXPECT_TRUE(manager.isNotificationActive("d"));
    closeAll(manager);
    EXPECT_EQ(a.references + c.references + d.references, 0);
}

TEST_F(PopupNotificationsTest, ASuccessorTakesItsPredecessorsPlaceAndStartsAnew)
{
    Manager manager(5, 10, 5);
    Record first("a", 2), other("b", 0), successor("a", 2);
    manager.notify(&first);
    manager.notify(&other);
    // Two ticks bring the first record to the edge of its lifetime of 2. A successor that took
    // over its age would leave at the very next tick.
    manager.tick();
    manager.tick();
    ASSERT_EQ(placeOf(first), QPoint(10, 0));

    EXPECT_EQ(manager.notify(&successor), NotificationManagerBase::NotifyQueued);
    EXPECT_EQ(first.references, 0);
    EXPECT_FALSE(first.lastPopup->isVisible());
    EXPECT_EQ(placeOf(successor), QPoint(10, 0));
    EXPECT_EQ(placeOf(other), QPoint(10, 100));

    // Its own lifetime of 2 counts from the next tick: gone at the third.
    for (int tick = 1; tick <= 2; ++tick)
    {
        manager.tick();
        EXPECT_TRUE(manager.isNotificationActive("a")) << tick;
    }
    manager.tick();
    EXPECT_FALSE(manager.isNotificationActive("a"));
    EXPECT_EQ(successor.references, 0);
    // With the entry above it gone, the other popup moves up from y 100 to y 0.
    EXPECT_EQ(placeOf(other), QPoint(10, 0));
    closeAll(manager);
}

TEST_F(PopupNotificationsTest, ALifetimeOfNLeavesAtTickNPlusOne)
{
    const struct
    {
        // An own lifetime of 0 means the manager's default: {0, 2} leaves at tick 3. If the
        // default is 0 too, or the value in force is 4294967295 or the larger 5000000000, the
        // notification stays.
        unsigned long own, fallback;
        int leavesAt; // 0: never
    } cases[] = {
        {1, 9, 2}, {3, 9, 4}, {0, 2, 3}, {0, 4294967295UL, 0}, {4294967295UL, 9, 0}, {5000000000UL, 9, 0}, {0, 0, 0},
    };
    for (const auto& c : cases)
    {
        Manager manager(5, c.fallback, 5);
        Record record("r", c.own);
        manager.notify(&record);
        int tick = 0;
        // Eight ticks are enough, as the longest finite case leaves at tick 4; a record still
        // active after them counts as never leaving.
        while (manager.isNotificationActive("r") && tick < 8)
        {
            ++tick;
            manager.tick();
        }
        EXPECT_EQ(manager.isNotificationActive("r") ? 0 : tick, c.leavesAt) << c.own << " " << c.fallback;
        if (c.leavesAt == 0)
        {
            EXPECT_FALSE(manager.expirationTimer().isActive()) << "nothing counts down";
        }
        closeAll(manager);
        EXPECT_EQ(record.references, 0);
    }
}

TEST_F(PopupNotificationsTest, TheFirstTickFallsOnAWholeSecondHalfASecondAway)
{
    const struct
    {
        // The delay runs to the next whole second, 1000 - 200 = 800, but from 500 ms on one more
        // second is added: 700 gives 300 + 1000 = 1300. The shortest possible delay is therefore
        // 501.
        int millisecond, delay;
    } cases[] = {{200, 800}, {0, 1000}, {499, 501}, {500, 1500}, {700, 1300}, {999, 1001}};
    for (const auto& c : cases)
    {
        standAt(c.millisecond);
        Manager manager(5, 3, 5);
        Record record("r", 0);
        manager.notify(&record);
        EXPECT_TRUE(manager.expirationTimer().isActive());
        EXPECT_TRUE(manager.expirationTimer().isSingleShot());
        EXPECT_EQ(manager.expirationTimer().interval(), c.delay) << c.millisecond;

        // A running timer is left alone; each counting tick re-arms it.
        standAt(100);
        Record later("s", 0);
        manager.notify(&later);
        EXPECT_EQ(manager.expirationTimer().interval(), c.delay) << c.millisecond;
        manager.tick();
        EXPECT_EQ(manager.expirationTimer().interval(), 900);
        closeAll(manager);
    }
}

TEST_F(PopupNotificationsTest, OnlyThePlacementsRoomGetsPopups)
{
    // The queue takes five but the placement only two, so c and d are queued without a popup being
    // created for them.
    Manager manager(5, 10, 2);
    Record a("a", 0), b("b", 0), c("c", 0), d("d", 0);
    for (Record* record : {&a, &b, &c, &d})
        manager.notify(record);
    EXPECT_EQ(a.popupsMade + b.popupsMade, 2);
    EXPECT_EQ(c.popupsMade + d.popupsMade, 0);

    // Freeing a place lays the queue out again: b moves up, c gets its first popup and d goes on
    // waiting.
    manager.notificationObsolete("a");
    EXPECT_EQ(placeOf(b), QPoint(10, 0));
    EXPECT_EQ(placeOf(c), QPoint(10, 100));
    EXPECT_EQ(d.popupsMade, 0);
    closeAll(manager);
    EXPECT_EQ(b.references + c.references + d.references, 0);
}

TEST_F(PopupNotificationsTest, APopupThatCannotBeMadeLeavesItsNotificationQueued)
{
    Manager manager(5, 10, 3);
    Record broken("x", 0, false), fine("y", 0);
    manager.notify(&broken);
    manager.notify(&fine);
    EXPECT_TRUE(manager.isNotificationActive("x"));
    // The failed popup uses up no place, so the next one still gets the first position.
    EXPECT_EQ(placeOf(fine), QPoint(10, 0));
    closeAll(manager);
}

TEST_F(PopupNotificationsTest, DestroyingAPopupFromOutsideRemovesItsNotificationAtOnce)
{
    // The log is captured because an unknown popup or id shows itself in no other way than a
    // message.
    const Captured_Log log({{"popup_ntf", 4}});
    Manager manager(5, 10, 2);
    Record a("a", 0), b("b", 0), c("c", 0);
    for (Record* record : {&a, &b, &c})
        manager.notify(record);
    // Later checks count from here, so they do not depend on how many passes the queueing took.
    const int passes = manager.placement.passes;

    // Deleting the widget directly takes effect at once, with no close and no deferred delete, so
    // the results can be checked on the next line.
    delete a.lastPopup;
    EXPECT_FALSE(manager.isNotificationActive("a"));
    EXPECT_EQ(a.references, 0);
    EXPECT_EQ(manager.placement.passes, passes + 1);
    EXPECT_EQ(placeOf(b), QPoint(10, 0));
    EXPECT_EQ(placeOf(c), QPoint(10, 100));

    // Neither an unregistered popup nor an unknown id may start a layout pass; each just logs one
    // line.
    QObject stranger;
    manager.ntfPopupDestroyed(&stranger);
    manager.notificationObsolete("never");
    EXPECT_EQ(manager.placement.passes, passes + 1);
    EXPECT_EQ(occurrences(log.text(), "removeNtfPopupRef() -- popup is not registered"), 1u);
    EXPECT_EQ(occurrences(log.text(), "notificationObsolete() -- notification is already closed"), 1u);
    closeAll(manager);
}

TEST_F(PopupNotificationsTest, ClosingAllEmptiesTheQueueAndAnswersAsTheInterface)
{
    Manager manager(5, 10, 5);
    Record a("a", 0), b("b", 0);
    manager.notify(&a);
    manager.notify(&b);
    // qobject_cast finds an interface only if the class has declared it to Qt's meta-object
    // system, so this guards that declaration. The static_cast supplies the address to expect.
    PopupNtf::INotificationManager* asInterface = qobject_cast<PopupNtf::INotificationManager*>(&manager);
    ASSERT_EQ(asInterface, static_cast<PopupNtf::INotificationManager*>(&manager));
    asInterface->closeAllNotifications();
    EXPECT_FALSE(manager.isNotificationActive("a"));
    EXPECT_FALSE(manager.isNotificationActive("b"));
    EXPECT_EQ(a.references + b.references, 0);
    // The popup is closed but not yet deleted, so it may still be read until the deferred deletes
    // are sent below.
    EXPECT_FALSE(a.lastPopup->isVisible());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace
