// Date, time and duration texts for lists and fields, and the parsing of
// durations typed as "m:ss".
#pragma once

#include <ctime>

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QTime>

// The date in the system locale's long format.
QString longDateText(const QDate& date);

// Local date and time of a time stamp; 0 and negative values mean "no time"
// and give an invalid QDateTime.
QDateTime dateTimeFromTimeT(std::time_t secondsSince1970);

// "m:ss" with the whole minutes unlimited: 125 gives "2:05", 3600 "60:00".
QString minutesSecondsText(unsigned seconds);

// A time of day on a clock face: "h:mm:ss", or "mm:ss" within the first
// hour. Negative values count as 0; a day or more wraps round.
QString clockDurationText(int seconds);

// Seconds of an "m:ss" text ("2:" is two minutes) or of a plain number of
// seconds; 0 for anything else, and for values beyond the unsigned range.
unsigned parseMinutesSeconds(const QString& text);

// The time in the system locale's short format, without its seconds.
QString shortTimeText(const QTime& time);

// The time text with its third number and the separator before it cut out
// ("10:35:12 AM" gives "10:35 AM"); unchanged when it holds fewer numbers.
QString timeTextWithoutSeconds(const QString& timeText);
