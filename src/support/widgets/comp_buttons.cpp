/*
 * Computes a button's size hint from its own content plus the size hint of a button without text
 * or icon. An icon, when present, decides the width even if there is a text.
 */
#include "support/widgets/comp_buttons.h"

#include <QIcon>

namespace {

struct CompactButtonSizes
{
    QSize plain;
    QSize asDefault;
};

// Measured once: every compact button shares them.
const CompactButtonSizes& compactButtonSizes()
{
    // Measured on first use, not at program start, because creating a widget needs an existing
    // QApplication.
    static const CompactButtonSizes sizes = [] {
        QPushButton button;
        button.setIcon(QIcon());
        CompactButtonSizes measured;
        measured.plain = button.sizeHint();
        button.setDefault(true);
        measured.asDefault = button.sizeHint();
        return measured;
    }();
    return sizes;
}

} // namespace

CompactButton::CompactButton(const QString& text, QWidget* parent) : QPushButton(text, parent) {}

CompactButton::CompactButton(QWidget* parent, const char* name) : QPushButton(parent)
{
    if (name)
        setObjectName(QString::fromLatin1(name));
}

QSize CompactButton::sizeHint() const
{
    const int width = icon().isNull() ? fontMetrics().horizontalAdvance(text()) : icon().actualSize(iconSize()).width();
    const CompactButtonSizes& sizes = compactButtonSizes();
    // An autoDefault button can become the default one, so it gets that size from the start.
    const QSize& empty = (isDefault() || autoDefault()) ? sizes.asDefault : sizes.plain;
    return QSize(width + empty.width(), empty.height());
}
