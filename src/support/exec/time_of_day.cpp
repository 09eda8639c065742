/*
 * Reads the time through one replaceable function held in a local static, which is built empty on
 * first use; while empty, the system clock answers.
 */
#include "support/exec/time_of_day.h"

#include <utility>

namespace {

TimeOfDaySource& timeOfDaySource()
{
    static TimeOfDaySource source;
    return source;
}

} // namespace

QTime currentTimeOfDay()
{
    return timeOfDaySource() ? timeOfDaySource()() : QTime::currentTime();
}

void setTimeOfDaySource(TimeOfDaySource source)
{
    timeOfDaySource() = std::move(source);
}
