// Text helpers: numbers read with a fallback, sign characters, escaped double colons.
#pragma once

#include <QString>

int toIntOr(const QString& text, int defaultValue);
unsigned toUIntOr(const QString& text, unsigned defaultValue);
QString signText(bool positive);
QString escapeDoubleColons(const QString& text);
