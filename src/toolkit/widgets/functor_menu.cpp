/*
 * Builds pop-up menus and runs the command stored for a chosen item. Adding an item first settles
 * a requested separator, then takes the id given by the menu and files the command under it. A
 * choice comes back as the activated signal with that id, which leads through activateItem to the
 * command. Each FunctorMenu enters itself in the registrar while it lives, which is what closeAll
 * walks.
 */
#include "toolkit/widgets/functor_menu.h"

#include <QMap>
#include <QWidgetAction>

#include "esl/esl_assert.h"
#include "toolkit/compat/id_menu.h"
#include "toolkit/compat/qt3_compat.h"
#include "toolkit/widgets/functor_menu_registrar.h"
#include "toolkit/widgets/labeled_menu_separator.h"

namespace functor {

// The popup menu with the commands of its items and the wish for a
// separator; it goes with its commands.
class FunctorMenu::PopupMenu : public compat::IdMenu
{
public:
    explicit PopupMenu(const char* name) : compat::IdMenu(nullptr, name) {}

    // Holds entries only for items added with a command; ids of plain items and sub-menus are not
    // found here, and activating them does nothing.
    QMap<int, Functor<void>> commands;
    bool separatorPending = false;
};

FunctorMenu::FunctorMenu(QObject* parent, const char* name) : QObject(parent), menu_(new PopupMenu(name))
{
    // The registrar logs this object name for menus that are still registered when it is
    // destroyed.
    setObjectName(QStringLiteral("__internal:%1").arg(compat::fromAscii(name)));
    FunctorMenuRegistrar::instance()->add(this);
    const bool connected = bool(connect(menu_, &compat::IdMenu::activated, this, &FunctorMenu::activated));
    ESL_ASSERT(connected && "EntryMenuBuilder");
}

FunctorMenu::~FunctorMenu()
{
    // At exit the registrar may already be gone, hence existing() and not instance(), which could
    // make a new one. The popup has no QObject parent, so it is deleted here by hand.
    if (FunctorMenuRegistrar* registrar = FunctorMenuRegistrar::existing())
        registrar->remove(this);
    delete popupMenu();
}

int FunctorMenu::insertItem(const QString& text, const QIcon* icon)
{
    placePendingSeparator();
    return popupMenu()->insertItem(icon ? *icon : QIcon(), text);
}

int FunctorMenu::insertItem(const QString& text, const QIcon* icon, QMenu* submenu)
{
    placePendingSeparator();
    return popupMenu()->insertItem(icon ? *icon : QIcon(), text, submenu);
}

int FunctorMenu::insertItem(const QString& text, const QIcon* icon, FunctorMenu* submenu)
{
    ESL_ASSERT(submenu);
    return insertItem(text, icon, submenu->menu());
}

int FunctorMenu::insertItem(const QString& text, const QIcon* icon, const Functor<void>& command)
{
    ESL_ASSERT(command.command());
    // The item is added first because its id, the key for the command, is known only afterwards.
    const int id = insertItem(text, icon);
    popupMenu()->commands.insert(id, command);
    return id;
}

bool FunctorMenu::addAction(QAction* action)
{
    ESL_ASSERT(action);
    placePendingSeparator();
    popupMenu()->addAction(action);
    return true;
}

void FunctorMenu::insertSeparator()
{
    popupMenu()->separatorPending = true;
}

void FunctorMenu::insertSeparator(const QString& label)
{
    PopupMenu* menu = popupMenu();
    if (label.isEmpty())
    {
        menu->addSeparator();
    }
    else
    {
        auto* action = new QWidgetAction(menu);
        action->setDefaultWidget(new LabeledMenuSeparator(label));
        menu->addAction(action);
    }
    // The separator just added also fulfils an earlier request; leaving the flag set would put a
    // second one before the next item.
    menu->separatorPending = false;
}

void FunctorMenu::setItemEnabled(int id, bool enable)
{
    popupMenu()->setItemEnabled(id, enable);
}

void FunctorMenu::setItemChecked(int id, bool on)
{
    popupMenu()->setItemChecked(id, on);
}

void FunctorMenu::changeItem(int id, const QString& text)
{
    popupMenu()->changeItem(id, text);
}

void FunctorMenu::setWhatsThis(int id, const QString& text)
{
    popupMenu()->setWhatsThis(id, text);
}

int FunctorMenu::count() const
{
    return popupMenu()->count();
}

int FunctorMenu::idAt(int index) const
{
    return popupMenu()->idAt(index);
}

QMenu* FunctorMenu::menu() const
{
    return popupMenu();
}

void FunctorMenu::activated(int id)
{
    activateItem(id);
}

void FunctorMenu::activateItem(int id)
{
    const QMap<int, Functor<void>>& commands = popupMenu()->commands;
    const auto found = commands.constFind(id);
    if (found == commands.constEnd())
        return;
    // A copy runs: the command may clear or delete this menu.
    const Functor<void> command = found.value();
    command();
}

void FunctorMenu::activateItemAt(int index)
{
    activateItem(idAt(index));
}

void FunctorMenu::popup(const QPoint& globalPos)
{
    // A separator that is only requested is not yet in the menu and does not count, so a menu with
    // nothing else stays hidden.
    if (count() > 0)
        popupMenu()->popup(globalPos);
}

void FunctorMenu::exec(const QPoint& globalPos)
{
    if (count() > 0)
        popupMenu()->exec(globalPos, -1);
}

void FunctorMenu::close()
{
    popupMenu()->close();
}

void FunctorMenu::closeAll()
{
    // Closing may run code that makes or deletes menus: walk a copy and skip
    // the menus gone meanwhile.
    FunctorMenuRegistrar* registrar = FunctorMenuRegistrar::instance();
    const QVector<FunctorMenu*> menus = registrar->menus();
    for (FunctorMenu* menu : menus)
        if (registrar->menus().contains(menu))
            menu->close();
}

void FunctorMenu::clear()
{
    PopupMenu* menu = popupMenu();
    menu->clear();
    menu->commands = {};
    // The search covers nested menus, and deleting one sub-menu deletes its children with it.
    // Searching afresh each time avoids pointers to menus that went with their parent.
    while (QMenu* submenu = menu->findChild<QMenu*>())
        delete submenu;
}

FunctorMenu::PopupMenu* FunctorMenu::popupMenu() const
{
    ESL_ASSERT(menu_);
    return menu_;
}

// The request is used up even when the menu is empty, so no separator leads the menu. With one
// item present, two insertSeparator() calls and a second item give three actions: item, separator,
// item.
void FunctorMenu::placePendingSeparator()
{
    PopupMenu* menu = popupMenu();
    if (menu->separatorPending && !menu->actions().isEmpty())
        menu->addSeparator();
    menu->separatorPending = false;
}

} // namespace functor
