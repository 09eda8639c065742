/*
 * Shifts three colour channels equally and drops the input's alpha.
 */
#include "support/widgets/color_tools.h"

#include <QtGlobal>

namespace {

constexpr int kMinComponent = 0;
constexpr int kMaxComponent = 255;
constexpr int kOpaque = 255;

int loweredComponent(int component, int amount)
{
    // Clamped at both ends: 20 less 50 gives 0, 240 less -30 gives 255.
    return qBound(kMinComponent, component - amount, kMaxComponent);
}

} // namespace

QColor darkerColor(const QColor& color, int amount)
{
    return QColor(loweredComponent(color.red(), amount), loweredComponent(color.green(), amount),
                  loweredComponent(color.blue(), amount), kOpaque);
}
