/*
 * Exercises the widget helpers on real Qt widgets and reads the outcome back through flags,
 * palettes and QTextEdit's own hit test. Colours are compared with palettes taken at run time, so
 * the tests fix no colour value and hold under different styles.
 */
#include "support/widgets/widget_tools.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QTextEdit>

#include "support/widgets/comp_palettes.h"

namespace {

TEST(CompToolsTest, WidgetLooks)
{
    QWidget parent;
    auto* child = new QWidget(&parent);
    // The parent is never shown, so isVisible() is false for the child too; the helper has to
    // count a child that is merely not hidden.
    EXPECT_TRUE(hasVisibleChildWidgets(&parent));
    child->hide();
    EXPECT_FALSE(hasVisibleChildWidgets(&parent));
    setShown(child, true);
    setShown(nullptr, true);
    EXPECT_FALSE(child->isHidden());

    setEnabledKeepBackground(&parent, false);
    const QColor window = QApplication::palette().color(QPalette::Active, QPalette::Window);
    EXPECT_FALSE(parent.isEnabled());
    EXPECT_EQ(window, child->palette().color(QPalette::Disabled, QPalette::Window));

    QLineEdit edit;
    setReadOnlyLook(&edit, true);
    EXPECT_TRUE(edit.isReadOnly());
    const QColor disabledWindow = edit.palette().color(QPalette::Disabled, QPalette::Window);
    EXPECT_EQ(disabledWindow, edit.palette().color(QPalette::Active, edit.backgroundRole()));
    setReadOnlyLook(&edit, false);
    EXPECT_FALSE(edit.isReadOnly());
    EXPECT_EQ(QApplication::palette(&edit).color(QPalette::Active, edit.backgroundRole()),
              edit.palette().color(QPalette::Active, edit.backgroundRole()));
}

TEST(CompToolsTest, AnchorPointLiesJustBelowTheLink)
{
    QTextEdit edit;
    edit.resize(300, 200);
    edit.setHtml("<p>Some text</p><p>before <a href=\"target\">the link</a> after</p>");
    edit.show();
    QApplication::processEvents();
    EXPECT_EQ(QPoint(0, 0), findAnchorPoint(&edit, "other"));
    const QPoint point = findAnchorPoint(&edit, "target");
    ASSERT_NE(QPoint(0, 0), point);
    const int drop = edit.fontMetrics().height() + 2;
    bool above = false;
    // The drop is one text line plus 2 pixels, with 6 pixels of play: a font height of 16 gives 18
    // and scans 12 to 24.
    for (int dy = drop - 6; dy <= drop + 6; ++dy)
        above = above || edit.anchorAt(point - QPoint(0, dy)) == "target";
    EXPECT_TRUE(above);
    EXPECT_NE("target", edit.anchorAt(point));
}

} // namespace
