#include "viewer/time_texts.h"

namespace Pemtor {

QDateTime localToUtc(QDateTime& dateTime) {
  dateTime.setTimeSpec(Qt::LocalTime);
  return dateTime.toUTC();
}

QDateTime utcToLocal(QDateTime& dateTime) {
  dateTime.setTimeSpec(Qt::UTC);
  return dateTime.toLocalTime();
}

QString durationText(int seconds) {
  return QString::asprintf("%02d:%02d", seconds / 60, seconds % 60);
}

}  // namespace Pemtor
