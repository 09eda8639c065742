/*
 * Checks that a parent hears of a new child through a posted event, once the child is fully built.
 * Adding a child makes postChildInserted queue the event, flushChildInsertedEvents delivers it,
 * and insertedChild turns it back into the child, or null if the child is gone or has moved. The
 * parent is served either by its own event handler or by an installed poster.
 */
#include "toolkit/compat/child_inserted.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLineEdit>
#include <QPointer>
#include <QWidget>

#include "support/widgets/child_inserted_events.h"

namespace {

// A parent that records which whole children its child-inserted events name.
class RecordingParent : public QWidget
{
public:
    QList<QPointer<QObject>> inserted;
    // Counts events even when they yield no child, so the gap to inserted.size() is the number
    // skipped.
    int deliveries = 0;
    QList<bool> wereLineEdits;

protected:
    bool event(QEvent* event) override
    {
        // Sees each event before the type check, since the posting is triggered by another event
        // than the one handled below.
        compat::postChildInserted(this, event);
        if (event->type() == childInsertedEventType())
        {
            ++deliveries;
            if (QObject* child = compat::insertedChild(this, event))
            {
                inserted.append(child);
                wereLineEdits.append(qobject_cast<QLineEdit*>(child) != nullptr);
            }
            return true;
        }
        return QWidget::event(event);
    }
};

TEST(ChildInsertedTest, DeliveredOnceTheChildIsWhole)
{
    RecordingParent parent;
    auto* edit = new QLineEdit(&parent);
    // QWidget's constructor sets the parent before the QLineEdit part exists, so a cast to
    // QLineEdit would fail at that moment.
    EXPECT_TRUE(parent.inserted.isEmpty()) << "posted, not sent while the child is being built";

    flushChildInsertedEvents(&parent);

    ASSERT_EQ(parent.inserted.size(), 1);
    EXPECT_EQ(parent.inserted[0], edit);
    EXPECT_TRUE(parent.wereLineEdits[0]);
}

TEST(ChildInsertedTest, ChildGoneOrMovedBeforeDeliveryIsSkipped)
{
    RecordingParent parent;
    QWidget elsewhere;
    delete new QWidget(&parent);
    auto* moved = new QWidget(&parent);
    moved->setParent(&elsewhere);
    auto* kept = new QWidget(&parent);

    flushChildInsertedEvents(&parent);

    // All three children had events queued, but the deleted and the moved one come back as null.
    EXPECT_EQ(parent.deliveries, 3);
    ASSERT_EQ(parent.inserted.size(), 1);
    EXPECT_EQ(parent.inserted[0], kept);
}

TEST(ChildInsertedTest, PosterServesObjectsWithoutTheirOwnEventHandler)
{
    QWidget parent;
    compat::installChildInsertedPoster(&parent);
    QList<QObject*> seen;
    class Watcher : public QObject
    {
    public:
        explicit Watcher(QList<QObject*>* seen) : _seen(seen) {}
        bool eventFilter(QObject* watched, QEvent* event) override
        {
            if (QObject* child = compat::insertedChild(watched, event))
                _seen->append(child);
            return false;
        }

    private:
        QList<QObject*>* _seen;
    } watcher(&seen);
    // Qt runs the filter installed last first, so the watcher must return false for the poster to
    // see the event as well.
    parent.installEventFilter(&watcher);

    auto* child = new QWidget(&parent);
    flushChildInsertedEvents(&parent);

    EXPECT_EQ(seen, QList<QObject*>{child});
    QEvent other(QEvent::Show);
    EXPECT_FALSE(compat::postChildInserted(&parent, &other));
    EXPECT_EQ(compat::insertedChild(&parent, &other), nullptr);
}

} // namespace
