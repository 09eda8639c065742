/*
 * Turns a click on a link into a handler call with the place of the click. ClickWatcher stores the
 * point of each mouse release and, when the browser reports the link, emits its text with the
 * global position. LinkHandler asks the supplier for a handler, converts the position to the
 * window under it and calls the handler, then the after-click command. The registered handlers at
 * the end enter themselves by number, and one kind of them pops up a menu.
 */
#include "toolkit/widgets/link_handler.h"

#include <QApplication>
#include <QMouseEvent>
#include <QTextBrowser>
#include <QUrl>

#include "esl/esl_assert.h"
#include "esl/esl_debug_group.h"
#include "toolkit/widgets/functor_menu.h"

ESL_DEBUG_GROUP(link_handler)

ClickWatcher::ClickWatcher(QTextBrowser* view) : QObject(view), view_(view)
{
    ESL_ASSERT(view);
    view->viewport()->installEventFilter(this);
    connect(view, &QTextBrowser::anchorClicked, this, &ClickWatcher::onAnchorClicked);
}

bool ClickWatcher::eventFilter(QObject* watched, QEvent* event)
{
    // The filter sees the release before the viewport does, so the point is up to date when the
    // click is reported.
    if (event->type() == QEvent::MouseButtonRelease)
        released_ = static_cast<QMouseEvent*>(event)->position().toPoint();
    return QObject::eventFilter(watched, event);
}

void ClickWatcher::onAnchorClicked(const QUrl& link)
{
    onLinkClicked(link.toString());
}

// The stored point lies in the viewport: mapping it through the view would
// be off by the frame.
void ClickWatcher::onLinkClicked(const QString& name)
{
    emit linkClicked(name, view_->viewport()->mapToGlobal(released_));
}

LinkHandler::LinkHandler(QTextBrowser* view, Provider* supplier, functor::Command<void>* afterClick)
    : QObject(view), supplier_(supplier), afterClick_(afterClick)
{
    ESL_ASSERT(view);
    // The browser still emits anchorClicked but no longer opens the link itself.
    view->setOpenLinks(false);
    view->viewport()->installEventFilter(this);
    auto* watcher = new ClickWatcher(view);
    ESL_ASSERT(connect(watcher, &ClickWatcher::linkClicked, this, &LinkHandler::linkClicked));
}

LinkHandler::~LinkHandler() = default;

// A double click would select the link's text and follow it again.
bool LinkHandler::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonDblClick)
        return true;
    return QObject::eventFilter(watched, event);
}

void LinkHandler::linkClicked(const QString& link, const QPoint& pos)
{
    Handler* handler = supplier_ ? supplier_->handlerFor(link) : nullptr;
    // Without a handler the after-click command does not run either.
    if (!handler)
        return;
    QWidget* window = nullptr;
    if (QWidget* under = QApplication::widgetAt(pos))
        window = under->window();
    handler->handle(window, window ? window->mapFromGlobal(pos) : pos);
    if (afterClick_)
        afterClick_->execute();
}

namespace Quib {

RegisteredHandler::RegisteredHandler(LinkRegistrator& registrator) : registrator_(registrator)
{
    const size_t id = registrator.generator.next();
    // Inserting would replace the other handler's entry. As the constructor throws, this object's
    // destructor does not run, and that entry stays untouched.
    if (registrator.objects.contains(id))
        throw LinkRegistrator::Exception(QStringLiteral("Duplicate id"));
    registrator.objects.insert(id, this);
    id_ = id;
}

// A destructor must not throw: a missing id is only logged.
RegisteredHandler::~RegisteredHandler()
{
    if (registrator_.objects.remove(id_) == 0)
        ESL_DEBUG_PRINT(0, "RegisteredHandler::~RegisteredHandler(): Unknown id %zu\n", id_);
}

PopupMenuHandler::PopupMenuHandler(LinkRegistrator& registrator, Builder* builder)
    : RegisteredHandler(registrator), builder_(builder)
{}

PopupMenuHandler::~PopupMenuHandler() = default;

void PopupMenuHandler::handle(QWidget* window, const QPoint& position)
{
    functor::FunctorMenu menu(nullptr, nullptr);
    ESL_ASSERT(builder_);
    builder_->build(menu, window);
    // Undoes the mapping in linkClicked: with the window's origin at (100, 50), a click at (130,
    // 90) arrives as (30, 40) and becomes (130, 90) again. The menu is local, so its commands must
    // run before exec returns.
    menu.exec(window ? window->mapToGlobal(position) : position);
}

} // namespace Quib
