// The wall-clock time of day that timers aligned on whole seconds read;
// replaceable, so that tests can stand anywhere within a second.
#pragma once

#include <functional>

#include <QTime>

using TimeOfDaySource = std::function<QTime()>;

QTime currentTimeOfDay();

// An empty function restores the real clock.
void setTimeOfDaySource(TimeOfDaySource source);
