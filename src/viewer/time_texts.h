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
// "mm:ss"; the minutes are not limited to two digits.
QString durationText(int seconds);

}  // namespace Pemtor
