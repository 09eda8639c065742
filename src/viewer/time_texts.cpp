#include "viewer/time_texts.h"

namespace Pemtor {

namespace {

constexpr qint64 kMsecsPerSecond = 1000;
// Wider than any UTC offset, so the offsets read this far on either side of
// a wall-clock time are those in force before and after a change near it.
constexpr qint64 kOffsetSearchMsecs = 36 * 3600 * kMsecsPerSecond;

int localOffsetAt(qint64 utcMsecs)
{
    return QDateTime::fromMSecsSinceEpoch(utcMsecs, Qt::LocalTime).offsetFromUtc();
}

qint64 instantWithOffset(qint64 wallMsecs, int offsetSeconds)
{
    return wallMsecs - offsetSeconds * kMsecsPerSecond;
}

bool showsWallClock(qint64 utcMsecs, qint64 wallMsecs)
{
    return utcMsecs + localOffsetAt(utcMsecs) * kMsecsPerSecond == wallMsecs;
}

qint64 wallClockMsecs(const QDate& date, const QTime& time)
{
    return QDateTime(date, time, Qt::UTC).toMSecsSinceEpoch();
}

// The instant a date bound names: the offset before the change gives the
// earlier instant of an overlap and is the rule for a gap, where neither
// instant shows the wall clock.
qint64 boundInstant(qint64 wallMsecs)
{
    const qint64 withOffsetBefore = instantWithOffset(wallMsecs, localOffsetAt(wallMsecs - kOffsetSearchMsecs));
    const qint64 withOffsetAfter = instantWithOffset(wallMsecs, localOffsetAt(wallMsecs + kOffsetSearchMsecs));
    const bool onlyAfterFits =
        !showsWallClock(withOffsetBefore, wallMsecs) && showsWallClock(withOffsetAfter, wallMsecs);
    return onlyAfterFits ? withOffsetAfter : withOffsetBefore;
}

// The instant the clocks jump over a wall-clock time that lies in a gap.
// With the offset after the jump the time names an instant still before it,
// with the offset before one at or after it; the jump is searched between.
qint64 endOfGapOver(qint64 wallMsecs)
{
    const int offsetBefore = localOffsetAt(wallMsecs - kOffsetSearchMsecs);
    qint64 lastBefore = instantWithOffset(wallMsecs, localOffsetAt(wallMsecs + kOffsetSearchMsecs));
    qint64 firstAfter = instantWithOffset(wallMsecs, offsetBefore);
    while (firstAfter - lastBefore > kMsecsPerSecond)
    {
        const qint64 middle = lastBefore + (firstAfter - lastBefore) / (2 * kMsecsPerSecond) * kMsecsPerSecond;
        if (localOffsetAt(middle) == offsetBefore)
            lastBefore = middle;
        else
            firstAfter = middle;
    }
    return firstAfter;
}

QDateTime localAt(qint64 utcMsecs)
{
    return QDateTime::fromMSecsSinceEpoch(utcMsecs, Qt::LocalTime);
}

} // namespace

QDateTime localToUtc(QDateTime& dateTime)
{
    const QDate date = dateTime.date();
    const QTime time = dateTime.time();
    dateTime.setTimeSpec(Qt::LocalTime);
    if (!date.isValid())
        return QDateTime();
    // The wall clock counted as if it were UTC; Qt alone would leave a time in
    // a spring-forward gap unconverted and pick either instant of an overlap.
    return QDateTime::fromMSecsSinceEpoch(boundInstant(wallClockMsecs(date, time)), Qt::UTC);
}

QDateTime localDayStart(const QDate& date)
{
    const qint64 wall = wallClockMsecs(date, QTime(0, 0, 0));
    const qint64 instant = boundInstant(wall);
    return localAt(showsWallClock(instant, wall) ? instant : endOfGapOver(wall));
}

QDateTime localDayEnd(const QDate& date)
{
    const qint64 wall = wallClockMsecs(date, QTime(23, 59, 59));
    const qint64 instant = boundInstant(wall);
    return localAt(showsWallClock(instant, wall) ? instant : endOfGapOver(wall) - kMsecsPerSecond);
}

QDateTime utcToLocal(QDateTime& dateTime)
{
    dateTime.setTimeSpec(Qt::UTC);
    return dateTime.toLocalTime();
}

QString durationText(int seconds)
{
    return QString::asprintf("%02d:%02d", seconds / 60, seconds % 60);
}

} // namespace Pemtor
