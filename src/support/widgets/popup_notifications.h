// Short-lived notification windows ("popups"): a manager queues notification
// records, shows as many popups as the screen layout allows, counts their
// lifetimes down in whole seconds and removes them when they expire, are
// replaced, are declared obsolete or their window is destroyed.
#pragma once

#include <QList>
#include <QMap>
#include <QObject>
#include <QPoint>
#include <QString>
#include <QTimer>

class QWidget;

namespace PopupNtf {

// One notification, supplied by the client and shared by reference counting:
// the manager holds one reference while the record is queued.
class INotificationInfo
{
public:
    virtual ~INotificationInfo() = default;

    virtual QString id() const = 0;
    // Seconds; 0 asks for the manager's default. A lifetime of 0 or
    // 4294967295 and more never expires.
    virtual unsigned long timeout() const = 0;
    // Null when the popup cannot be made.
    virtual QWidget* createWidgetInstance() = 0;
    virtual void addReference() = 0;
    virtual void dropReference() = 0;
};

// Lays popups out during one pass, in queue order.
class IPopupPlacement
{
public:
    virtual ~IPopupPlacement() = default;

    virtual void reset() = 0;
    virtual QPoint position(QWidget* popup) = 0;
    virtual bool hasRoom() = 0;
    virtual void finish() = 0;
};

class INotificationManager
{
public:
    virtual ~INotificationManager() = default;

    virtual int notify(INotificationInfo* info) = 0;
    virtual bool isNotificationActive(const QString& id) = 0;
    virtual void notificationObsolete(const QString& id) = 0;
    virtual void closeAllNotifications() = 0;
    virtual IPopupPlacement* popupPlacement() = 0;
};

} // namespace PopupNtf

Q_DECLARE_INTERFACE(PopupNtf::INotificationManager, "INotificationManager")

namespace PopupNtf {

// All the bookkeeping; a concrete manager supplies the default lifetime, the
// largest queue and the placement.
class NotificationManagerBase : public QObject, public virtual INotificationManager
{
    Q_OBJECT
    Q_INTERFACES(PopupNtf::INotificationManager)

public:
    enum NotifyResult
    {
        NotifyQueued = 0,
        NotifyTooMany = 2
    };

    NotificationManagerBase();
    // Closes no popup and drops no reference: call closeAllNotifications first.
    ~NotificationManagerBase() override;

    // Does not take the record when the queue is full.
    int notify(INotificationInfo* info) override;
    bool isNotificationActive(const QString& id) override;
    void notificationObsolete(const QString& id) override;
    void closeAllNotifications() override;

    virtual unsigned long defaultTimeout() const = 0;
    virtual unsigned maxNotifications() const = 0;

public slots:
    // A popup was destroyed by someone else, such as the user closing it.
    void ntfPopupDestroyed(QObject* popup);
    void oneSecondTimeout();

protected:
    virtual void updateNtfPopups();
    virtual void queueNtf(INotificationInfo* info);
    virtual void checkExpirationTimer();

    QTimer& expirationTimer() { return timer_; }

    enum ExpiryState
    {
        NotInitialised = 0,
        WithoutTimeout = 1,
        CountingDown = 2,
        Expired = 3
    };

    struct __NotificationRef
    {
        INotificationInfo* info = nullptr;
        int state = NotInitialised;
        unsigned long remaining = 0;
        QWidget* popup = nullptr;
        // The popup as the object its destroyed() signal names, kept so that
        // a dying widget is matched without touching it.
        QObject* popupObject = nullptr;
    };

private:
    void verifyExpirationTimer();
    QWidget* createNtfPopup(INotificationInfo* info);
    void closeNtfPopup(INotificationInfo* info);
    void internalNtfObsolete(INotificationInfo* info);
    // The record's place in the queue, or -1.
    qsizetype placeOf(const INotificationInfo* info) const;
    void initialiseExpiry(__NotificationRef& entry);

    QList<__NotificationRef> queue_;
    QMap<QString, INotificationInfo*> index_;
    QTimer timer_;
};

} // namespace PopupNtf
