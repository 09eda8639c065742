// Time conversions and texts of the call list and the descriptions: the
// database keeps call times in UTC, the user reads them in local time.
#pragma once

#include <QDateTime>
#include <QString>

namespace Pemtor {

// Both mark the argument as being in the zone they convert from (changing
// it) and return it converted. A local time that the clocks skip or show
// twice takes the UTC offset in force just before the change, so a date
// bound always names one instant (the first of the two in an overlap).
QDateTime localToUtc(QDateTime& dateTime);
QDateTime utcToLocal(QDateTime& dateTime);
// The first and the last second of a local day that the clocks show, in
// local time: 00:00:00 and 23:59:59 unless a clock change skips them, when
// the second after or before the gap takes their place. Where the clocks
// show the time twice, the first counts, as for a date bound.
QDateTime localDayStart(const QDate& date);
QDateTime localDayEnd(const QDate& date);
// "mm:ss"; the minutes are not limited to two digits.
QString durationText(int seconds);

} // namespace Pemtor
