// Colour arithmetic for drawing lists and rows.
#pragma once

#include <QColor>

// The colour with red, green and blue each lowered by amount (a negative
// amount lightens), kept within 0 to 255; always opaque.
QColor darkerColor(const QColor& color, int amount);
