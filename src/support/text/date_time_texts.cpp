/*
 * Formats dates, times and durations, and reads typed durations back into seconds. Parsing first
 * tries minutes and seconds around a colon and then a plain number, summing in 64 bits so that the
 * range check comes before the narrowing. The short time text is made with the locale's own format
 * and then has its seconds cut out by pattern.
 */
#include "support/text/date_time_texts.h"

#include <limits>

#include <QLatin1Char>
#include <QLocale>
#include <QRegularExpression>

namespace {

constexpr unsigned kSecondsPerMinute = 60;
constexpr int kDecimal = 10;
constexpr int kSecondsFieldWidth = 2;

// Parses one decimal field, failing on anything else; an empty seconds
// field stands for 0 ("2:" is two minutes).
bool parseField(const QString& field, bool emptyIsZero, quint64* value)
{
    // Only the caller knows whether an empty field is allowed: missing seconds are, missing
    // minutes are not.
    if (field.isEmpty() && emptyIsZero)
    {
        *value = 0;
        return true;
    }
    bool ok = false;
    *value = field.toUInt(&ok, kDecimal);
    return ok;
}

// Minutes and seconds around a ':' that is not the text's first character.
bool parseMinutesAndSeconds(const QString& text, quint64* seconds)
{
    // The search starts at the second character, so ":30" counts as having no colon and then fails
    // as a plain number too.
    const qsizetype colon = text.indexOf(QLatin1Char(':'), 1);
    if (colon < 0)
        return false;
    quint64 minutesPart = 0;
    quint64 secondsPart = 0;
    // The seconds are not limited to 59: "1:75" gives 1 * 60 + 75 = 135. Each part fits 32 bits,
    // so the 64-bit sum cannot overflow.
    if (!parseField(text.left(colon), false, &minutesPart) || !parseField(text.mid(colon + 1), true, &secondsPart))
        return false;
    *seconds = minutesPart * kSecondsPerMinute + secondsPart;
    return true;
}

} // namespace

QString longDateText(const QDate& date)
{
    const QLocale locale = QLocale::system();
    return locale.toString(date, locale.dateFormat(QLocale::LongFormat));
}

QDateTime dateTimeFromTimeT(std::time_t secondsSince1970)
{
    if (secondsSince1970 <= 0)
        return QDateTime();
    return QDateTime::fromSecsSinceEpoch(static_cast<qint64>(secondsSince1970));
}

QString minutesSecondsText(unsigned seconds)
{
    return QStringLiteral("%1:%2")
        .arg(seconds / kSecondsPerMinute)
        .arg(seconds % kSecondsPerMinute, kSecondsFieldWidth, kDecimal, QLatin1Char('0'));
}

QString clockDurationText(int seconds)
{
    const QTime time = QTime(0, 0).addSecs(seconds < 0 ? 0 : seconds);
    // The format depends on the hour after wrapping: 65 gives "01:05", 3725 gives "1:02:05".
    return time.toString(time.hour() != 0 ? QStringLiteral("h:mm:ss") : QStringLiteral("mm:ss"));
}

unsigned parseMinutesSeconds(const QString& text)
{
    quint64 seconds = 0;
    if (!parseMinutesAndSeconds(text, &seconds))
    {
        bool ok = false;
        // ok is not looked at because a failed read already returns 0, the result for unreadable
        // text.
        seconds = text.toUInt(&ok, kDecimal);
    }
    // A sum that does not fit is no duration; wrapping would give a wrong one.
    if (seconds > std::numeric_limits<unsigned>::max())
        return 0;
    return static_cast<unsigned>(seconds);
}

QString shortTimeText(const QTime& time)
{
    const QLocale locale = QLocale::system();
    return timeTextWithoutSeconds(locale.toString(time, locale.timeFormat(QLocale::ShortFormat)));
}

QString timeTextWithoutSeconds(const QString& timeText)
{
    static const QRegularExpression hoursMinutesSeconds(QStringLiteral("(\\d+\\D+\\d+)\\D+\\d+"));
    const QRegularExpressionMatch match = hoursMinutesSeconds.match(timeText);
    if (!match.hasMatch())
        return timeText;
    // Group 1 ends after the second number and the whole match after the third. For "10:35:12 AM"
    // these ends are 5 and 8, which leaves "10:35" and " AM".
    return timeText.left(match.capturedEnd(1)) + timeText.mid(match.capturedEnd(0));
}
