/*
 * Menus are built from items, separators and submenus, and each item can carry a command that runs
 * when it is activated by id, by position or through its action. Counting commands record which of
 * them ran and how many copies are alive, which makes both execution and ownership visible. The
 * later tests cover the registrar that tracks live menus: its order, and the report it logs when
 * it is closed while menus remain. That report is read back from a temporary log file.
 */
#include "toolkit/widgets/functor_menu.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include <QMenu>
#include <QLabel>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWidgetAction>

#include "esl/esl_debug_group_settings.h"
#include "esl/esl_debug_manager.h"
#include "esl/esl_singleton.h"
#include "toolkit/widgets/functor_menu_registrar.h"
#include "toolkit/widgets/labeled_menu_separator.h"

namespace {

using functor::FunctorMenu;
using functor::FunctorMenuRegistrar;

// A command that counts its runs under its tag and how many copies live.
class CountingCommand : public functor::Command<void>
{
public:
    explicit CountingCommand(std::string* runs, char tag) : runs_(runs), tag_(tag) { ++live; }
    ~CountingCommand() override { --live; }
    // Cloning goes through the counting constructor, so each clone raises the live count. Clones
    // write to the same string, which must outlive them.
    CountingCommand* clone() const override { return new CountingCommand(runs_, tag_); }
    void execute() const override { runs_->push_back(tag_); }

    static inline int live = 0;

private:
    std::string* runs_;
    char tag_;
};

// The functor takes over the new command; the live count returning to its old value in the tests
// relies on that.
functor::Functor<void> counting(std::string* runs, char tag)
{
    return functor::Functor<void>(new CountingCommand(runs, tag));
}

// "text" for items, "-" for separators, "[label]" for titled ones.
QStringList layoutOf(const FunctorMenu& menu)
{
    QStringList entries;
    for (QAction* action : menu.menu()->actions())
    {
        // Titled separators are widget actions, so they are recognised first and their text is
        // taken from the label inside the widget. The other entries are told apart by
        // isSeparator().
        if (auto* titled = qobject_cast<QWidgetAction*>(action))
            entries << QStringLiteral("[%1]").arg(titled->defaultWidget()->findChild<QLabel*>()->text());
        else
            entries << (action->isSeparator() ? QStringLiteral("-") : action->text());
    }
    return entries;
}

TEST(FunctorMenuTest, LazySeparatorsNeverLeadTrailOrDouble)
{
    FunctorMenu menu(nullptr, "lazy");
    menu.insertSeparator();
    menu.insertSeparator();
    menu.insertItem(QStringLiteral("a"), nullptr);
    menu.insertSeparator();
    menu.insertSeparator();
    menu.insertItem(QStringLiteral("b"), nullptr);
    menu.insertSeparator();

    // The two leading requests vanish, the two in the middle become one, and the last one is still
    // waiting for an item to follow it.
    EXPECT_EQ(layoutOf(menu), (QStringList{"a", "-", "b"}));

    // Any adding operation places the requested separator.
    std::string runs;
    // The separator requested after "b" appears only now, in front of "c". Inserting with a
    // command, adding a ready action and inserting a submenu must each place a waiting separator.
    menu.insertItem(QStringLiteral("c"), nullptr, counting(&runs, 'c'));
    menu.insertSeparator();
    menu.addAction(new QAction(QStringLiteral("d"), menu.menu()));
    menu.insertSeparator();
    QMenu* sub = new QMenu(menu.menu());
    menu.insertItem(QStringLiteral("e"), nullptr, sub);
    EXPECT_EQ(layoutOf(menu), (QStringList{"a", "-", "b", "-", "c", "-", "d", "-", "e"}));
}

TEST(FunctorMenuTest, ImmediateSeparatorsIgnoreTheRequestedOne)
{
    FunctorMenu menu(nullptr, "titled");
    menu.insertSeparator(QStringLiteral("Title"));
    menu.insertItem(QStringLiteral("a"), nullptr);
    menu.insertSeparator();
    // Giving a text, even a null one, places the separator at once. It also uses up the request
    // made just before, otherwise two lines would stand between "a" and "b".
    menu.insertSeparator(QString());
    menu.insertItem(QStringLiteral("b"), nullptr);

    EXPECT_EQ(layoutOf(menu), (QStringList{"[Title]", "a", "-", "b"}));
    // Separators are counted as entries too.
    EXPECT_EQ(menu.count(), 4);
}

TEST(FunctorMenuTest, ItemsRunTheirOwnCopyOfTheCommand)
{
    std::string runs;
    const int liveBefore = CountingCommand::live;
    {
        FunctorMenu menu(nullptr, "run");
        int first = 0;
        {
            // The inner scope destroys the given functor right after the insertion, so the item
            // can run later only if the menu holds a copy of its own.
            const functor::Functor<void> given = counting(&runs, 'x');
            first = menu.insertItem(QStringLiteral("x"), nullptr, given);
        }
        menu.insertSeparator();
        const int plain = menu.insertItem(QStringLiteral("plain"), nullptr);
        const int second = menu.insertItem(QStringLiteral("y"), nullptr, counting(&runs, 'y'));

        // Positions include the separator: x is at 0, the line at 1, plain at 2 and y at 3.
        // Positions outside the menu give -1.
        EXPECT_EQ(menu.idAt(0), first);
        EXPECT_EQ(menu.idAt(3), second);
        EXPECT_EQ(menu.idAt(4), -1);
        EXPECT_EQ(menu.idAt(-1), -1);
        // Just one copy per item with a command is left; the temporaries are gone.
        EXPECT_EQ(CountingCommand::live, liveBefore + 2);

        menu.activateItem(second);
        menu.activateItemAt(0);
        // An item without a command and an unknown id are both ignored. The order y, x, y comes
        // from the id, the position and the action's own trigger.
        menu.activateItem(plain);
        menu.activateItem(12345);
        menu.menu()->actions().at(3)->trigger();
        EXPECT_EQ(runs, "yxy");
    }
    EXPECT_EQ(CountingCommand::live, liveBefore);
}

TEST(FunctorMenuTest, ItemStateByIdIgnoresUnknownIds)
{
    FunctorMenu menu(nullptr, "state");
    const int id = menu.insertItem(QStringLiteral("a"), nullptr);
    QAction* action = menu.menu()->actions().at(0);

    menu.setItemEnabled(id, false);
    // Checking an item also makes it checkable, which a fresh action is not.
    menu.setItemChecked(id, true);
    menu.changeItem(id, QStringLiteral("renamed"));
    menu.setWhatsThis(id, QStringLiteral("help"));
    // This id belongs to no item, so these two calls must leave the only action untouched.
    menu.setItemEnabled(id - 1000, true);
    menu.changeItem(id - 1000, QStringLiteral("other"));

    EXPECT_FALSE(action->isEnabled());
    EXPECT_TRUE(action->isCheckable());
    EXPECT_TRUE(action->isChecked());
    EXPECT_EQ(action->text(), QStringLiteral("renamed"));
    EXPECT_EQ(action->whatsThis(), QStringLiteral("help"));
}

TEST(FunctorMenuTest, ClearDropsItemsCommandsAndSubMenus)
{
    std::string runs;
    const int liveBefore = CountingCommand::live;
    FunctorMenu menu(nullptr, "clear");
    const int old = menu.insertItem(QStringLiteral("old"), nullptr, counting(&runs, 'o'));
    // The guarded pointer turns null when the submenu is destroyed, which shows that clear()
    // deletes it and not just its entry. The nested menu below goes with its parent.
    QPointer<QMenu> sub = new QMenu(menu.menu());
    new QMenu(sub);
    menu.insertItem(QStringLiteral("sub"), nullptr, sub.data());
    menu.insertSeparator();

    menu.clear();

    EXPECT_EQ(menu.count(), 0);
    EXPECT_TRUE(sub.isNull());
    EXPECT_EQ(CountingCommand::live, liveBefore);
    menu.activateItem(old);
    EXPECT_EQ(runs, "");

    // The request made before clear still holds, and the menu is empty.
    const int fresh = menu.insertItem(QStringLiteral("new"), nullptr, counting(&runs, 'n'));
    EXPECT_EQ(layoutOf(menu), (QStringList{"new"}));
    menu.activateItem(fresh);
    // The old id must not be reused: if it matched the new item, the command would run twice and
    // give "nn".
    menu.activateItem(old);
    EXPECT_EQ(runs, "n");
}

TEST(FunctorMenuTest, ExecRunsTheChosenCommandBeforeReturning)
{
    std::string runs;
    FunctorMenu menu(nullptr, "exec");
    menu.insertItem(QStringLiteral("a"), nullptr, counting(&runs, 'a'));
    menu.insertItem(QStringLiteral("b"), nullptr, counting(&runs, 'b'));
    // exec() blocks, so the choice is queued beforehand and is made inside the menu's own event
    // loop. Return then triggers the second entry.
    QTimer::singleShot(0, menu.menu(), [&] {
        menu.menu()->setActiveAction(menu.menu()->actions().at(1));
        QTest::keyClick(menu.menu(), Qt::Key_Return);
    });

    menu.exec(QPoint(10, 10));

    EXPECT_EQ(runs, "b");
    EXPECT_FALSE(menu.menu()->isVisible());
}

TEST(FunctorMenuTest, EmptyMenusAreNotShown)
{
    FunctorMenu menu(nullptr, "empty");
    // A requested separator alone does not count as content, so neither popup() nor exec() may
    // show the menu.
    menu.insertSeparator();
    bool shown = false;
    QObject::connect(menu.menu(), &QMenu::aboutToShow, [&] { shown = true; });
    // Should it show, this closes it so that the test fails rather than hangs.
    QTimer::singleShot(0, menu.menu(), [&] { menu.close(); });

    menu.popup(QPoint(10, 10));
    menu.exec(QPoint(10, 10));

    EXPECT_FALSE(shown);
}

TEST(FunctorMenuTest, CloseAllClosesEveryMenu)
{
    FunctorMenu first(nullptr, "first");
    FunctorMenu second(nullptr, "second");
    first.insertItem(QStringLiteral("a"), nullptr);
    second.insertItem(QStringLiteral("b"), nullptr);
    first.popup(QPoint(0, 0));
    second.popup(QPoint(50, 50));
    ASSERT_TRUE(second.menu()->isVisible());

    // popup() returns at once, so both menus are open together here.
    FunctorMenu::closeAll();

    EXPECT_FALSE(first.menu()->isVisible());
    EXPECT_FALSE(second.menu()->isVisible());
}

TEST(FunctorMenuTest, NamesTheObjectAndItsMenu)
{
    QObject parent;
    auto* menu = new FunctorMenu(&parent, "links");
    EXPECT_EQ(menu->objectName(), QStringLiteral("__internal:links"));
    EXPECT_EQ(menu->menu()->objectName(), QStringLiteral("links"));
    // The popup menu has no Qt parent, so the wrapper has to delete it; the guarded pointer below
    // confirms that it does.
    EXPECT_EQ(menu->menu()->parent(), nullptr);
    QPointer<QMenu> popup = menu->menu();
    delete menu;
    EXPECT_TRUE(popup.isNull());
}

TEST(FunctorMenuDeathTest, MissingCommandsAndSubMenusAreFatal)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    FunctorMenu menu(nullptr, "fatal");
    // The patterns match the text of the failed condition, with its dots and parentheses escaped.
    EXPECT_DEATH(menu.insertItem(QStringLiteral("none"), nullptr, functor::Functor<void>()), "command\\.command\\(\\)");
    // The cast selects the overload that takes a FunctorMenu; a bare nullptr would not tell which
    // submenu type is meant.
    EXPECT_DEATH(menu.insertItem(QStringLiteral("none"), nullptr, static_cast<FunctorMenu*>(nullptr)), "submenu");
}

// Sends the "fmenu" group to a file of its own while alive.
class CapturedMenuLog
{
public:
    CapturedMenuLog()
    {
        reload("[Debug_Manager]\nenabled = 1\nlog_device = " + logPath() + "\n\n[fmenu]\nenabled = 1\nmax_level = 0\n");
    }
    ~CapturedMenuLog()
    {
        // Runs before the members are destroyed, so logging is moved back to stderr while the
        // temporary folder and its log file still exist.
        reload("[Debug_Manager]\nenabled = 0\nlog_device = stderr\n");
        ESL_Debug_Manager::set_group_settings("fmenu", ESL_Debug_Group_Settings(), false);
    }
    std::string text() const
    {
        std::ifstream in(logPath());
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

private:
    std::string logPath() const { return folder_.filePath(QStringLiteral("captured.log")).toStdString(); }
    void reload(const std::string& configuration) const
    {
        const std::string path = folder_.filePath(QStringLiteral("debug.ini")).toStdString();
        // The temporary stream is closed at the end of this statement, so the configuration is
        // fully written before it is reloaded.
        std::ofstream(path) << configuration;
        ESL_Debug_Manager::reload(path.c_str());
    }

    QTemporaryDir folder_;
};

// Counts matches that do not overlap, continuing behind each one. The part must not be empty, or
// the search would never move on.
size_t occurrences(const std::string& text, const std::string& part)
{
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++count;
    return count;
}

TEST(FunctorMenuRegistrarTest, KeepsLiveMenusInCreationOrder)
{
    FunctorMenuRegistrar* registrar = FunctorMenuRegistrar::instance();
    // Menus from elsewhere may already be registered, so only the entries after this count are
    // compared.
    const qsizetype before = registrar->menus().size();
    auto* first = new FunctorMenu(nullptr, "one");
    FunctorMenu second(nullptr, "two");
    ASSERT_EQ(registrar->menus().size(), before + 2);
    // The first menu is created on the heap so that it can go before the second, leaving a list
    // that is no longer in step with creation.
    EXPECT_EQ(registrar->menus().mid(before), (QVector<FunctorMenu*>{first, &second}));

    delete first;

    EXPECT_EQ(registrar->menus().mid(before), (QVector<FunctorMenu*>{&second}));
}

TEST(FunctorMenuRegistrarTest, ReportsMenusLeftAliveAtExit)
{
    auto first = std::make_unique<FunctorMenu>(nullptr, "left");
    auto second = std::make_unique<FunctorMenu>(nullptr, "behind");
    std::string text;
    {
        CapturedMenuLog log;
        ESL_Singleton<FunctorMenuRegistrar>::close();
        // The text must be copied inside the block, because the log file disappears together with
        // the capture object.
        text = log.text();
    }

    EXPECT_EQ(occurrences(text, "Not all FunctorMenus were deleted\n"), 1u);
    EXPECT_EQ(occurrences(text, "Menu name: "), 2u);
    EXPECT_LT(text.find("Menu name: __internal:left\n"), text.find("Menu name: __internal:behind\n"));
    EXPECT_EQ(FunctorMenuRegistrar::existing(), nullptr);

    // Menus that outlive the registrar go without bringing it back.
    first.reset();
    second.reset();
    EXPECT_EQ(FunctorMenuRegistrar::existing(), nullptr);
}

} // namespace
