/*
 * Keeps a queue of notification records, an index of them by id, and a single-shot timer that
 * drives their countdown. A new record enters the queue, the timer is started if idle, and a
 * layout pass then creates and places popups from the front while there is room. Replacement
 * closes the old popup and reuses its place in the queue; expiry, an obsolete id, closing
 * everything and a destroyed popup all end in one removal routine, followed by another layout
 * pass. The queue and the index must change together, since lookups by id go through the index and
 * the rest through the queue.
 */
#include "support/widgets/popup_notifications.h"

#include <QWidget>

#include "esl/esl_assert.h"
#include "esl/esl_debug_group.h"
#include "support/logs/debug_text.h"
#include "support/exec/time_of_day.h"

ESL_DEBUG_GROUP(popup_ntf)

namespace PopupNtf {

namespace {

constexpr unsigned long kNeverExpires = 4294967295UL;
constexpr int kLatestShortWaitMs = 499;

// Whole pointers: they are 64 bits here.
unsigned long long pointerValue(const void* pointer)
{
    return static_cast<unsigned long long>(reinterpret_cast<quintptr>(pointer));
}

} // namespace

NotificationManagerBase::NotificationManagerBase()
{
    ESL_DEBUG_PRINT(2, "NotificationManagerBase::NotificationManagerBase()\n");
    // Single shot, because each tick decides whether another is needed; with nothing counting down
    // the timer stays idle.
    timer_.setSingleShot(true);
    if (!connect(&timer_, &QTimer::timeout, this, &NotificationManagerBase::oneSecondTimeout))
        ESL_assert_failed(__FILE__, __LINE__,
                          "NotificationManagerBase: connect signal \"timeout()\" to slot \"oneSecondTimeout()\" "
                          "failed");
}

NotificationManagerBase::~NotificationManagerBase()
{
    ESL_DEBUG_PRINT(2, "NotificationManagerBase::~NotificationManagerBase()\n");
}

int NotificationManagerBase::notify(INotificationInfo* info)
{
    ESL_DEBUG_PRINT(2, "NotificationManagerBase::notify()\n");
    // Checked before a reference is taken, so a refused record is left untouched. The check also
    // applies to a record whose id is already queued.
    if (static_cast<unsigned long long>(queue_.size()) >= maxNotifications())
    {
        ESL_DEBUG_PRINT(1, "NotificationManagerBase::notify() -- too many notifications\n");
        return NotifyTooMany;
    }
    queueNtf(info);
    verifyExpirationTimer();
    updateNtfPopups();
    return NotifyQueued;
}

bool NotificationManagerBase::isNotificationActive(const QString& id)
{
    ESL_DEBUG_PRINT(4, "NotificationManagerBase::isNotificationActive(%s)\n", toDebugText(id).constData());
    const bool active = index_.contains(id);
    ESL_DEBUG_PRINT(10, "NotificationManagerBase::isNotificationActive() -- %s\n", toDebugText(active));
    return active;
}

void NotificationManagerBase::notificationObsolete(const QString& id)
{
    ESL_DEBUG_PRINT(2, "NotificationManagerBase::notificationObsolete(%s)\n", toDebugText(id).constData());
    INotificationInfo* info = index_.value(id);
    if (info == nullptr)
    {
        ESL_DEBUG_PRINT(4, "NotificationManagerBase::notificationObsolete() -- notification is already closed\n");
        return;
    }
    internalNtfObsolete(info);
    updateNtfPopups();
}

void NotificationManagerBase::closeAllNotifications()
{
    ESL_DEBUG_PRINT(2, "NotificationManagerBase::closeAllNotifications()\n");
    // Each call removes the front entry, which is what ends the loop. The layout pass is left
    // until the queue is empty, so no waiting record gets a popup in between.
    while (!queue_.isEmpty())
        internalNtfObsolete(queue_.front().info);
    updateNtfPopups();
}

void NotificationManagerBase::ntfPopupDestroyed(QObject* popup)
{
    ESL_DEBUG_PRINT(2, "NotificationManagerBase::ntfPopupDestroyed()\n");
    ESL_DEBUG_PRINT(2, "NotificationManagerBase::removeNtfPopupRef(0x%llX)\n", pointerValue(popup));
    for (__NotificationRef& entry : queue_)
    {
        if (entry.popupObject != popup)
            continue;
        // Forgotten first, so that nothing below touches the dying widget.
        entry.popup = nullptr;
        entry.popupObject = nullptr;
        ESL_DEBUG_PRINT(4, "NotificationManagerBase::removeNtfPopupRef() -- popup registration removed\n");
        // With the popup pointers cleared, the removal skips closing the widget. It also erases
        // this entry from the list being walked, so the function must return without continuing
        // the loop.
        internalNtfObsolete(entry.info);
        updateNtfPopups();
        return;
    }
    ESL_DEBUG_PRINT(1, "NotificationManagerBase::removeNtfPopupRef() -- popup is not registered\n");
}

void NotificationManagerBase::oneSecondTimeout()
{
    ESL_DEBUG_PRINT(10, "NotificationManagerBase::oneSecondTimeout()\n");
    checkExpirationTimer();
}

// Adds the record, or puts it in the place of the queued one with the same id, so that a
// replacement keeps its position on the screen order.
void NotificationManagerBase::queueNtf(INotificationInfo* info)
{
    ESL_DEBUG_PRINT(2, "NotificationManagerBase::queueNtf()\n");
    // Taken before the predecessor's reference is dropped: if the same record is queued again, its
    // count cannot reach zero in between.
    info->addReference();
    const QString id = info->id();
    INotificationInfo* predecessor = index_.value(id);
    // Looked up before the predecessor's reference goes: it may die with it.
    const qsizetype place = predecessor != nullptr ? placeOf(predecessor) : -1;
    if (predecessor != nullptr)
    {
        ESL_DEBUG_PRINT(2, "NotificationManagerBase::queueNtf() -- destroy predcessor\n");
        closeNtfPopup(predecessor);
        predecessor->dropReference();
    }
    if (place >= 0)
    {
        ESL_DEBUG_PRINT(2, "NotificationManagerBase::queueNtf() -- predcessor found\n");
        queue_[place].info = info;
        // Makes the next tick read the new record's lifetime instead of carrying on with the old
        // countdown. The popup pointers were already cleared when the predecessor's popup was
        // closed.
        queue_[place].state = NotInitialised;
    }
    else
    {
        ESL_DEBUG_PRINT(2, "NotificationManagerBase::queueNtf() -- new notification\n");
        __NotificationRef entry;
        entry.info = info;
        queue_.push_back(entry);
    }
    index_.insert(id, info);
}

void NotificationManagerBase::verifyExpirationTimer()
{
    ESL_DEBUG_PRINT(4, "NotificationManagerBase::verifyExpirationTimer()\n");
    if (timer_.isActive())
        return;
    // The tick falls on a whole second at least half a second away.
    const int millisecond = currentTimeOfDay().msec();
    // At 300 ms past the second the wait is 700 ms; at 800 ms it is 2000 - 800 = 1200 ms, skipping
    // the second that is only 200 ms away. The result lies between 501 and 1500 ms.
    const int delay = millisecond > kLatestShortWaitMs ? 2000 - millisecond : 1000 - millisecond;
    ESL_DEBUG_PRINT(4, "NotificationManagerBase::verifyExpirationTimer() -- start for %d ms\n", delay);
    timer_.start(delay);
}

void NotificationManagerBase::initialiseExpiry(__NotificationRef& entry)
{
    unsigned long lifetime = entry.info->timeout();
    if (lifetime == 0)
        lifetime = defaultTimeout();
    // Zero here means that neither the record nor the manager's default sets a limit.
    if (lifetime == 0 || lifetime >= kNeverExpires)
    {
        ESL_DEBUG_PRINT(10, "NotificationManagerBase::checkExpirationTimer() -- notification without timeout\n");
        entry.state = WithoutTimeout;
        return;
    }
    ESL_DEBUG_PRINT(10, "NotificationManagerBase::checkExpirationTimer() -- for %lu seconds\n", lifetime);
    entry.remaining = lifetime;
    entry.state = CountingDown;
}

// One tick for the whole queue, including records still waiting for a popup. A lifetime of 2 is
// read and lowered to 1 on the first tick, lowered to 0 on the second, and expires on the third.
void NotificationManagerBase::checkExpirationTimer()
{
    ESL_DEBUG_PRINT(4, "NotificationManagerBase::checkExpirationTimer()\n");
    bool counting = false;
    // Collected first and removed after the loop, because removal changes the queue being walked.
    QList<INotificationInfo*> expired;
    for (__NotificationRef& entry : queue_)
    {
        if (entry.state == NotInitialised)
        {
            ESL_DEBUG_PRINT(10, "NotificationManagerBase::checkExpirationTimer() -- notification is not initialized "
                                "yet\n");
            initialiseExpiry(entry);
        }
        if (entry.state != CountingDown)
            continue;
        if (entry.remaining > 0)
        {
            --entry.remaining;
            // Set even when the count has just reached 0, since one more tick is needed to expire
            // the entry.
            counting = true;
        }
        else
        {
            entry.state = Expired;
            expired.push_back(entry.info);
        }
    }
    for (INotificationInfo* info : expired)
        internalNtfObsolete(info);
    if (!expired.isEmpty())
        updateNtfPopups();
    if (counting)
        verifyExpirationTimer();
}

// Places popups afresh from the front of the queue, so later ones close the gap when an earlier
// one goes. Entries reached after the room runs out are left as they are and get their turn in a
// later pass.
void NotificationManagerBase::updateNtfPopups()
{
    ESL_DEBUG_PRINT(2, "NotificationManagerBase::updateNtfPopups()\n");
    IPopupPlacement* placement = popupPlacement();
    placement->reset();
    for (qsizetype at = 0; at < queue_.size() && placement->hasRoom(); ++at)
    {
        if (queue_[at].popup == nullptr)
        {
            QWidget* popup = createNtfPopup(queue_[at].info);
            // A record without a widget is passed over before a position is asked for it; it stays
            // queued and creation is tried again on the next pass.
            if (popup == nullptr)
                continue;
            queue_[at].popup = popup;
            queue_[at].popupObject = popup;
        }
        QWidget* popup = queue_[at].popup;
        const QPoint position = placement->position(popup);
        if (popup->pos() != position)
            popup->move(position);
        if (popup->isHidden())
            popup->show();
    }
    placement->finish();
}

QWidget* NotificationManagerBase::createNtfPopup(INotificationInfo* info)
{
    ESL_DEBUG_PRINT(2, "NotificationManagerBase::createNtfPopup()\n");
    QWidget* popup = info->createWidgetInstance();
    if (popup == nullptr)
    {
        ESL_DEBUG_PRINT(4, "NotificationManagerBase::createNtfPopup() -- info->createWidgetInstance() failed\n");
        return nullptr;
    }
    if (!connect(popup, &QObject::destroyed, this, &NotificationManagerBase::ntfPopupDestroyed))
    {
        ESL_DEBUG_PRINT(0, "NotificationManagerBase::createNtfPopup() -- failed to connect to popup destroyed() "
                           "slot\n");
        // Without the connection the manager would not learn of the widget's destruction and would
        // keep a dangling pointer, so the popup is given up.
        popup->close();
        return nullptr;
    }
    ESL_DEBUG_PRINT(10, "NotificationManagerBase::createNtfPopup() -- 0x%llX\n", pointerValue(popup));
    return popup;
}

void NotificationManagerBase::closeNtfPopup(INotificationInfo* info)
{
    ESL_DEBUG_PRINT(2, "NotificationManagerBase::closeNtfPopup()\n");
    const qsizetype place = placeOf(info);
    if (place < 0 || queue_[place].popup == nullptr)
        return;
    __NotificationRef* entry = &queue_[place];
    QWidget* popup = entry->popup;
    ESL_DEBUG_PRINT(2, "NotificationManagerBase::removeNtfPopupRef(0x%llX)\n", pointerValue(popup));
    // Unregistered and disconnected before closing, so that a widget destroyed by the close does
    // not come back through ntfPopupDestroyed and remove the record a second time.
    entry->popup = nullptr;
    entry->popupObject = nullptr;
    ESL_DEBUG_PRINT(4, "NotificationManagerBase::removeNtfPopupRef() -- popup registration removed\n");
    disconnect(popup, &QObject::destroyed, this, &NotificationManagerBase::ntfPopupDestroyed);
    popup->close();
}

// Removes a record completely but leaves the layout to the caller, so several can go before a
// single pass.
void NotificationManagerBase::internalNtfObsolete(INotificationInfo* info)
{
    ESL_DEBUG_PRINT(2, "NotificationManagerBase::internalNtfObsolete()\n");
    ESL_ASSERT(info);
    // Has to come first, as it finds the popup through the queue entry erased next.
    closeNtfPopup(info);
    queue_.removeIf([info](const __NotificationRef& entry) { return entry.info == info; });
    index_.remove(info->id());
    // Last, because this may be the final reference and the id is still read from the record just
    // above.
    info->dropReference();
}

// Compares record addresses, not ids. The place holds only until the queue next changes.
qsizetype NotificationManagerBase::placeOf(const INotificationInfo* info) const
{
    ESL_DEBUG_PRINT(2, "NotificationManagerBase::getNtfRef()\n");
    for (qsizetype at = 0; at < queue_.size(); ++at)
        if (queue_[at].info == info)
        {
            ESL_DEBUG_PRINT(10, "NotificationManagerBase::getNtfRef() -- found\n");
            return at;
        }
    ESL_DEBUG_PRINT(10, "NotificationManagerBase::getNtfRef() -- not found\n");
    return -1;
}

} // namespace PopupNtf
