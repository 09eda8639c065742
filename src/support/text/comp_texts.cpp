/*
 * Small text conversions; a number that does not read in base 10 gives the caller's default.
 */
#include "support/text/comp_texts.h"

int toIntOr(const QString& text, int defaultValue)
{
    bool ok = false;
    // A failed read returns 0, which is also a valid number, so only ok tells them apart.
    const int value = text.toInt(&ok, 10);
    return ok ? value : defaultValue;
}

unsigned toUIntOr(const QString& text, unsigned defaultValue)
{
    bool ok = false;
    const unsigned value = text.toUInt(&ok, 10);
    return ok ? value : defaultValue;
}

QString signText(bool positive)
{
    return positive ? QStringLiteral("+") : QStringLiteral("-");
}

QString escapeDoubleColons(const QString& text)
{
    QString escaped = text;
    // Pairs are replaced from the left without overlap: ":::" becomes "--:".
    return escaped.replace(QStringLiteral("::"), QStringLiteral("--"));
}
