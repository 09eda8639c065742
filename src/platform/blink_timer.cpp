/*
 * Drives a target's blink() from a QTimer that is this object's child and so ends with it; with a
 * null target the ticks have no effect.
 */
#include "platform/blink_timer.h"

#include <QTimer>

namespace Platform {

IBlinkTarget::~IBlinkTarget() = default;

BlinkTimer::BlinkTimer(IBlinkTarget* target) : QObject(nullptr), target_(target), timer_(new QTimer(this))
{
    timer_->setObjectName(QStringLiteral("BlinkTimer"));
    connect(timer_, &QTimer::timeout, this, &BlinkTimer::tick);
}

void BlinkTimer::start(int intervalMs, bool singleShot)
{
    timer_->setSingleShot(singleShot);
    // Starting a running timer begins its interval anew.
    timer_->start(intervalMs);
}

void BlinkTimer::stop()
{
    timer_->stop();
}

void BlinkTimer::tick()
{
    if (target_ != nullptr)
        target_->blink();
}

} // namespace Platform
