#include "toolkit/editors/time_edit.h"

#include <cstdint>

namespace {

constexpr int MINUTES_PER_HOUR = 60;

// The product of the steps and the minute step as a 32-bit int, wrapping
// like the int arithmetic it stands for, without its overflow.
std::int32_t wrappedProduct(int steps, int step)
{
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(steps) * static_cast<std::uint32_t>(step));
}

} // namespace

TimeEdit::TimeEdit(size_t minuteStep, QWidget* parent)
    : QTimeEdit(parent), minuteStep_(minuteStep == 0 ? 1 : minuteStep)
{
    setDisplayFormat(QStringLiteral("h:mm"));
    setWrapping(true);
}

void TimeEdit::stepBy(int steps)
{
    if (currentSection() != QDateTimeEdit::MinuteSection)
    {
        QTimeEdit::stepBy(steps);
        return;
    }
    const QTime current = time();
    int minute = steppedMinute(steps, current.minute());
    const QTime candidate(current.hour(), minute, current.second());
    if (candidate < minimumTime() || candidate > maximumTime())
        minute = minimumTime().minute();
    // The hour stays: only the minute moves, wrapping within it.
    setTime(QTime(current.hour(), minute, 0));
}

int TimeEdit::steppedMinute(int steps, int minute) const
{
    const int step = static_cast<int>(minuteStep_);
    int target = 0;
    if (wrappedProduct(steps, step) > 0)
        target = (minute / step + 1) * step;
    else
        target =
            static_cast<int>((minute + MINUTES_PER_HOUR) / static_cast<double>(step) - 1.0 / MINUTES_PER_HOUR) * step;
    return target % MINUTES_PER_HOUR;
}
