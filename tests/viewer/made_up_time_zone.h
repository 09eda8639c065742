// POSIX time-zone rules (for TZ) made up around a chosen day, so a test meets
// a clock change on that day, today's included, whatever the calendar says.
#pragma once

#include <string>

#include <QDate>

// Standard time is westHours behind UTC and summer time one hour ahead of it.
// The change named happens on the day at the given local time ("0", "23:30");
// the other change of the year lies half a year away. The C library reads a
// rule for the year of the instant asked about in UTC, so the change must fall
// on the day in UTC as well (00:00 wants westHours >= 0, 23:30 <= 0).
inline std::string summerTimeRule(const QDate& day, bool begins, const char* at, int westHours)
{
    // Zero-based day numbers count 29 February, unlike the "Jn" form.
    const int change = day.dayOfYear() - 1;
    const int other = (change + day.daysInYear() / 2) % day.daysInYear();
    const std::string changeRule = std::to_string(change) + "/" + at;
    const std::string otherRule = std::to_string(other);
    return "XST" + std::to_string(westHours) + "XDT," +
           (begins ? changeRule + "," + otherRule : otherRule + "," + changeRule);
}
