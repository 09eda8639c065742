/*
 * Builds menus step by step and checks which actions end up in them, then checks where a menu is
 * placed near the screen edges. The filler holds a separator back until an item or submenu follows
 * it, so the finished action list is what shows the effect.
 */
#include "support/widgets/menu_filler.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QMenu>
#include <QScreen>
#include <string>
#include <vector>

namespace {

enum class MenuStep
{
    Separator,
    Item,
    Submenu
};

TEST(MenuFillerTest, SeparatorsAppearOnlyBetweenItems)
{
    using enum MenuStep;
    struct Case
    {
        std::vector<MenuStep> steps;
        std::string expected; // one letter per action: i item, m submenu, - separator
    };
    // A run of separators collapses into one and a trailing one never appears, but a leading run
    // still yields one: Separator, Separator, Item gives "-i".
    const Case cases[] = {
        {{Separator, Separator, Item}, "-i"},
        {{Item, Separator}, "i"},
        {{Item, Separator, Separator, Submenu, Separator}, "i-m"},
        {{Item, Item}, "ii"},
    };
    for (const Case& c : cases)
    {
        QMenu menu;
        QMenu submenu;
        MenuFiller filler(&menu);
        for (MenuStep step : c.steps)
        {
            if (step == Separator)
                filler.addSeparator();
            else if (step == Item)
                filler.addItem("item", &menu, SLOT(close()), QKeySequence("Ctrl+I"));
            else
                EXPECT_EQ("sub", filler.addSubmenu("sub", &submenu)->text().toStdString());
        }
        std::string kinds;
        // Separators are tested first; a submenu's action is told from a plain item by the menu
        // attached to it.
        for (QAction* action : menu.actions())
            kinds += action->isSeparator() ? '-' : action->menu() ? 'm' : 'i';
        EXPECT_EQ(c.expected, kinds);
    }
}

TEST(CompToolsTest, MenuPositionStaysAboveTheScreenBottom)
{
    QMenu menu;
    menu.addAction("one");
    menu.addAction("two");
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    // Only y moves: at the bottom edge the menu goes up by 54 pixels, at the top edge it stays
    // where it was asked for.
    EXPECT_EQ(QPoint(10, area.bottom() - 54), fitMenuPosition(&menu, QPoint(10, area.bottom())));
    EXPECT_EQ(QPoint(10, area.top()), fitMenuPosition(&menu, QPoint(10, area.top())));
}

} // namespace
