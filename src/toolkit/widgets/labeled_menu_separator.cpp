/*
 * Lays out a bold caption and a sunken line side by side, both children of the widget.
 */
#include "toolkit/widgets/labeled_menu_separator.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>

namespace {

constexpr int MARGIN = 2;
constexpr int SPACING = 3;

} // namespace

LabeledMenuSeparator::LabeledMenuSeparator(const QString& text) : QWidget(nullptr)
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(MARGIN, MARGIN, MARGIN, MARGIN);
    layout->setSpacing(SPACING);

    auto* caption = new QLabel(text, this);
    // Starting from the widget's own font changes only the weight; family and size stay.
    QFont bold = font();
    bold.setWeight(QFont::Bold);
    caption->setFont(bold);
    caption->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Minimum);
    layout->addWidget(caption);

    auto* line = new QFrame(this);
    line->setFrameStyle(QFrame::HLine | QFrame::Sunken);
    // Expanding lets the line take the width the caption does not need.
    line->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum);
    layout->addWidget(line);
}
