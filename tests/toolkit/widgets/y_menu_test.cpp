/*
 * Checks where separators and widgets land in a YMenu, and that clearing an open menu closes it
 * and destroys the widgets it held.
 */
#include "toolkit/widgets/y_menu.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QPointer>
#include <QTimer>
#include <QWidgetAction>

#include "toolkit/widgets/labeled_menu_separator.h"

namespace {

TEST(YMenuTest, WidgetsAndSeparatorsGoWhereAsked)
{
    YMenu menu(QStringLiteral("Menu"));
    QAction* last = menu.addAction(QStringLiteral("last"));
    auto* label = new QLabel(QStringLiteral("label"));

    QAction* plain = menu.insertSeparator(last);
    QAction* captioned = menu.insertSeparator(last, QStringLiteral("Group"));
    QWidgetAction* widget = menu.addWidget(label);

    // Both separators go in before last and so keep their call order, while addWidget appends
    // after it.
    ASSERT_EQ(menu.actions(), (QList<QAction*>{plain, captioned, last, widget}));
    EXPECT_TRUE(plain->isSeparator());
    EXPECT_FALSE(captioned->isSeparator());
    auto* captionAction = qobject_cast<QWidgetAction*>(captioned);
    ASSERT_NE(captionAction, nullptr);
    EXPECT_NE(dynamic_cast<LabeledMenuSeparator*>(captionAction->defaultWidget()), nullptr);
    EXPECT_EQ(widget->defaultWidget(), label);
    EXPECT_EQ(widget->parent(), &menu);
    EXPECT_EQ(menu.title(), QStringLiteral("Menu"));
}

TEST(YMenuTest, ClearClosesTheMenuAndDropsItsWidgets)
{
    YMenu menu;
    // QPointer turns null once the label is destroyed, so it can be asked after the menu has
    // dropped it.
    QPointer<QLabel> label = new QLabel(QStringLiteral("label"));
    menu.addWidget(label);
    menu.addSeparator(QStringLiteral("Group"));
    bool wasVisible = false;
    // exec blocks until the menu closes, so clear has to be queued beforehand; if it did not close
    // the menu, exec would not return.
    QTimer::singleShot(0, &menu, [&menu, &wasVisible] {
        wasVisible = menu.isVisible();
        menu.clear();
    });

    menu.exec(QPoint(0, 0));

    EXPECT_TRUE(wasVisible);
    EXPECT_FALSE(menu.isVisible());
    EXPECT_TRUE(menu.actions().isEmpty());
    EXPECT_TRUE(label.isNull());
}

} // namespace
