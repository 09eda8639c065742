#include "viewer/time_texts.h"

namespace Pemtor {

namespace {

constexpr qint64 kMsecsPerSecond = 1000;
// Wider than any UTC offset, so the offsets read this far on either side of
// a wall-clock time are those in force before and after a change near it.
constexpr qint64 kOffsetSearchMsecs = 36 * 3600 * kMsecsPerSecond;

int localOffsetAt(qint64 utcMsecs) {
  return QDateTime::fromMSecsSinceEpoch(utcMsecs, Qt::LocalTime).offsetFromUtc();
}

qint64 instantWithOffset(qint64 wallMsecs, int offsetSeconds) {
  return wallMsecs - offsetSeconds * kMsecsPerSecond;
}

bool showsWallClock(qint64 utcMsecs, qint64 wallMsecs) {
  return utcMsecs + localOffsetAt(utcMsecs) * kMsecsPerSecond == wallMsecs;
}

}  // namespace

QDateTime localToUtc(QDateTime& dateTime) {
  const QDate date = dateTime.date();
  const QTime time = dateTime.time();
  dateTime.setTimeSpec(Qt::LocalTime);
  if (!date.isValid()) return QDateTime();
  // The wall clock counted as if it were UTC; Qt alone would leave a time in
  // a spring-forward gap unconverted and pick either instant of an overlap.
  const qint64 wall = QDateTime(date, time, Qt::UTC).toMSecsSinceEpoch();
  const int offsetBefore = localOffsetAt(wall - kOffsetSearchMsecs);
  const int offsetAfter = localOffsetAt(wall + kOffsetSearchMsecs);
  const qint64 withOffsetBefore = instantWithOffset(wall, offsetBefore);
  const qint64 withOffsetAfter = instantWithOffset(wall, offsetAfter);
  // The offset before the change gives the earlier instant of an overlap and
  // is the rule for a gap, where neither instant shows the wall clock.
  const bool onlyAfterFits = !showsWallClock(withOffsetBefore, wall) && showsWallClock(withOffsetAfter, wall);
  return QDateTime::fromMSecsSinceEpoch(onlyAfterFits ? withOffsetAfter : withOffsetBefore, Qt::UTC);
}

QDateTime utcToLocal(QDateTime& dateTime) {
  dateTime.setTimeSpec(Qt::UTC);
  return dateTime.toLocalTime();
}

QString durationText(int seconds) {
  return QString::asprintf("%02d:%02d", seconds / 60, seconds % 60);
}

}  // namespace Pemtor
