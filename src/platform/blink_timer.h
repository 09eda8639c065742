// A timer that makes its target blink (such as a tray icon) on every tick.
#pragma once

#include <QObject>

class QTimer;

namespace Platform {

class IBlinkTarget
{
public:
    virtual ~IBlinkTarget();
    virtual void blink() = 0;
};

class BlinkTimer : public QObject
{
    Q_OBJECT

public:
    // The target is not owned and must outlive the timer.
    explicit BlinkTimer(IBlinkTarget* target);

    void start(int intervalMs, bool singleShot);
    void stop();

public slots:
    void tick();

private:
    IBlinkTarget* target_;
    QTimer* timer_;
};

} // namespace Platform
