/*
 * Checks the size hint of a compact button against that of an empty push button, which supplies
 * the frame and padding of the current style.
 */
#include "support/widgets/comp_buttons.h"

#include <gtest/gtest.h>

#include <QIcon>
#include <QPixmap>

namespace {

QPixmap filled(int width, int height, const QColor& color)
{
    QPixmap picture(width, height);
    picture.fill(color);
    return picture;
}

TEST(CompactButtonTest, WidthIsTheTextWidthPlusAnEmptyButton)
{
    QPushButton empty;
    empty.setIcon(QIcon());
    CompactButton button("Some text");
    EXPECT_EQ(QSize(button.fontMetrics().horizontalAdvance("Some text") + empty.sizeHint().width(),
                    empty.sizeHint().height()),
              button.sizeHint());
    button.setIcon(QIcon(filled(16, 16, Qt::red)));
    // Once an icon is set, the width counts its 16 pixels and no longer the text.
    EXPECT_EQ(16 + empty.sizeHint().width(), button.sizeHint().width());
}

} // namespace
