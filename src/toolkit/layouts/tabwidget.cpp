/*
 * Pairs a TabBar with a QStackedWidget so that position i in one belongs to position i in the
 * other, and places both in rectangles asked from the style. Index changes go to the bar first;
 * its currentChanged comes back to showWidget, which switches the page and emits the container's
 * own signal. tabMovedBottom comes back the same way to rebuildStack, which shifts the page.
 * Insertions and removals change the stack before the bar, and setUpLayout does the placing while
 * the widget is visible. ChildWrapper, independent of the rest, moves one child between its own
 * layout and a separate window.
 */
#include "toolkit/layouts/tabwidget.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QScreen>
#include <QStackedWidget>
#include <QStyle>
#include <QStyleOptionTabWidgetFrame>
#include <QVBoxLayout>

#include "esl/esl_assert.h"

TabWidget::TabWidget(QWidget* parent) : QWidget(parent)
{
    stack_ = new QStackedWidget(this);
    stack_->setObjectName(QStringLiteral("TabWidget_QStackedWidget"));
    stack_->setLineWidth(0);
    stack_->setSizePolicy(QSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred, QSizePolicy::TabWidget));

    auto* bar = new TabBar(this);
    bar->setObjectName(QStringLiteral("TabBar"));
    // The stack has to exist by now, because the slots connected in setTabBar use stack_ without a
    // null check.
    setTabBar(bar);

    setSizePolicy(QSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding, QSizePolicy::TabWidget));
    setFocusPolicy(Qt::TabFocus);
}

// Installing the bar that is already installed changes nothing.
void TabWidget::setTabBar(TabBar* bar)
{
    if (!bar || bar == tabs_)
        return;
    // QWidget::setParent hides the widget it moves, so a bar brought in from elsewhere has to be
    // shown again. The constructor's bar is already a child and skips this.
    if (bar->parentWidget() != this)
    {
        bar->setParent(this);
        bar->show();
    }
    // Deleting the old bar also drops its connections and leaves pointers obtained earlier from
    // tabBar() dangling. On the first call tabs_ is null and nothing is deleted.
    delete tabs_;
    tabs_ = bar;
    setFocusProxy(bar);

    ESL_ASSERT(connect(bar, &TabBar::currentChanged, this, &TabWidget::showWidget));
    ESL_ASSERT(connect(bar, &TabBar::tabMovedBottom, this, &TabWidget::rebuildStack));
    ESL_ASSERT(connect(bar, &TabBar::tabDoubleClicked, this, &TabWidget::tabDoubleClicked));
    ESL_ASSERT(connect(bar, &TabBar::initiateDrag, this, &TabWidget::initiateDrag));
    ESL_ASSERT(connect(bar, &TabBar::closeTabClicked, this, &TabWidget::closeTabClicked));
    setUpLayout();
}

TabBar* TabWidget::tabBar() const
{
    return tabs_;
}

// QStackedWidget appends when the index is out of range and returns the position it used; the bar
// is given that position, not the caller's index. With three pages, -1 becomes 3 on both sides. A
// null page adds nothing and returns -1.
int TabWidget::insertTab(int index, QWidget* page, const QIcon& icon, const QString& label)
{
    if (!page)
        return -1;
    const int position = stack_->insertWidget(index, page);
    // The page is already in the stack, so if the bar emits currentChanged while inserting,
    // showWidget can find it.
    tabs_->insertTab(position, icon, label);
    setUpLayout();
    return position;
}

int TabWidget::insertTab(int index, QWidget* page, const QString& label)
{
    return insertTab(index, page, QIcon(), label);
}

int TabWidget::addTab(QWidget* page, const QIcon& icon, const QString& label)
{
    return insertTab(-1, page, icon, label);
}

int TabWidget::addTab(QWidget* page, const QString& label)
{
    return insertTab(-1, page, label);
}

// The page stays the caller's.
void TabWidget::removeTab(int index)
{
    // widget() returns null for an index out of range, so a bad index leaves both stack and bar
    // untouched.
    QWidget* page = stack_->widget(index);
    if (!page)
        return;
    // The stack stays the page's parent after removeWidget, so the page still dies with the stack
    // unless the caller deletes or reparents it.
    stack_->removeWidget(page);
    tabs_->removeTab(index);
}

QWidget* TabWidget::widget(int index) const
{
    return stack_->widget(index);
}

QWidget* TabWidget::currentWidget() const
{
    return stack_->currentWidget();
}

int TabWidget::indexOf(QWidget* page) const
{
    return stack_->indexOf(page);
}

bool TabWidget::containsWidget(QWidget* page) const
{
    return indexOf(page) != -1;
}

int TabWidget::count() const
{
    return tabs_->count();
}

bool TabWidget::isEmpty() const
{
    return count() == 0;
}

int TabWidget::currentIndex() const
{
    return tabs_->currentIndex();
}

QString TabWidget::tabText(int index) const
{
    return tabs_->tabText(index);
}

void TabWidget::setTabText(int index, const QString& text)
{
    tabs_->setTabText(index, text);
    // A new text can change the tab's size and with it the room left for the pages. Tool tips and
    // What's This texts cannot, so their setters skip this.
    setUpLayout();
}

QIcon TabWidget::tabIcon(int index) const
{
    return tabs_->tabIcon(index);
}

void TabWidget::setTabIcon(int index, const QIcon& icon)
{
    tabs_->setTabIcon(index, icon);
    setUpLayout();
}

QString TabWidget::tabToolTip(int index) const
{
    return tabs_->tabToolTip(index);
}

void TabWidget::setTabToolTip(int index, const QString& tip)
{
    tabs_->setTabToolTip(index, tip);
}

QString TabWidget::tabWhatsThis(int index) const
{
    return tabs_->tabWhatsThis(index);
}

void TabWidget::setTabWhatsThis(int index, const QString& text)
{
    tabs_->setTabWhatsThis(index, text);
}

bool TabWidget::isTabEnabled(int index) const
{
    return tabs_->isTabEnabled(index);
}

void TabWidget::setTabEnabled(int index, bool enable)
{
    tabs_->setTabEnabled(index, enable);
    // The page is disabled along with its tab, so its controls take no input even while it is the
    // one shown.
    if (QWidget* page = stack_->widget(index))
        page->setEnabled(enable);
}

QSize TabWidget::iconSize() const
{
    return tabs_->iconSize();
}

void TabWidget::setIconSize(const QSize& size)
{
    tabs_->setIconSize(size);
}

QIcon TabWidget::closeIcon() const
{
    return tabs_->closeIcon();
}

void TabWidget::setCloseIcon(const QIcon& icon)
{
    tabs_->setCloseIcon(icon);
}

void TabWidget::setCurrentIndex(int index)
{
    tabs_->setCurrentIndex(index);
}

void TabWidget::showTab(int index)
{
    setCurrentIndex(index);
}

// Switches the page and emits currentChanged even when index is already current. The bar is not
// told, so callers who want tab and page to agree should use setCurrentIndex.
void TabWidget::showWidget(int index)
{
    if (index < 0 || index >= stack_->count())
        return;
    stack_->setCurrentIndex(index);
    emit currentChanged(index);
}

// The bar moved the tab at index to its end: the page follows.
void TabWidget::rebuildStack(int index)
{
    QWidget* page = stack_->widget(index);
    if (!page)
        return;
    // With pages A B C D and index 1, removing B and appending it gives A C D B. addWidget returns
    // 3, so showWidget makes B current and reports its new index.
    stack_->removeWidget(page);
    showWidget(stack_->addWidget(page));
}

void TabWidget::initStyleOption(QStyleOptionTabWidgetFrame* option) const
{
    option->initFrom(this);
    option->lineWidth = style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, this);
    // isVisibleTo asks whether the bar would show if this widget did, so the size is right before
    // the first show too. A bar hidden on purpose takes no width and just the stack's frame width
    // in height.
    option->tabBarSize = tabs_->isVisibleTo(this) ? tabs_->sizeHint() : QSize(0, stack_->frameWidth());
    option->leftCornerWidgetSize = QSize(0, 0);
    option->rightCornerWidgetSize = QSize(0, 0);
    option->tabBarRect = tabs_->geometry();
    // tabRect is in the bar's coordinates; adding the bar's position turns it into this widget's.
    option->selectedTabRect = tabs_->tabRect(tabs_->currentIndex()).translated(tabs_->pos());
}

// Hidden, nothing is placed: the next show, resize or layout request does it.
void TabWidget::setUpLayout()
{
    if (!isVisible())
        return;
    QStyleOptionTabWidgetFrame option;
    initStyleOption(&option);
    tabs_->setGeometry(style()->subElementRect(QStyle::SE_TabWidgetTabBar, &option, this));
    // The top left corner stays and the pane grows by 2 in width and 1 in height: 100 by 50
    // becomes 102 by 51. paintEvent draws the frame from this stored rectangle.
    panelRect_ = style()->subElementRect(QStyle::SE_TabWidgetTabPane, &option, this).adjusted(0, 0, 2, 1);
    stack_->setGeometry(style()->subElementRect(QStyle::SE_TabWidgetTabContents, &option, this).adjusted(0, 0, 2, 2));
    update();
    updateGeometry();
}

// The bar's hint is bounded by the screen the widget is on.
QSize TabWidget::sizeHint() const
{
    const QSize s = stack_->sizeHint();
    QSize t = tabs_->sizeHint();
    if (const QScreen* onScreen = screen())
        t = t.boundedTo(onScreen->size());
    QStyleOption option;
    option.initFrom(this);
    option.state = QStyle::State_None;
    // Bar and page are stacked, so the wider one sets the width and the heights add up: a 300 by
    // 200 stack under a 500 by 25 bar asks for 500 by 225, before the style adds its frame.
    const QSize contents(std::max(s.width(), t.width()), s.height() + t.height());
    return style()->sizeFromContents(QStyle::CT_TabWidget, &option, contents, this);
}

QSize TabWidget::minimumSizeHint() const
{
    const QSize s = stack_->minimumSizeHint();
    // Unlike in sizeHint, the bar's size is not bounded by the screen here.
    const QSize t = tabs_->minimumSizeHint();
    QStyleOption option;
    option.rect = rect();
    option.palette = palette();
    option.state = QStyle::State_None;
    const QSize contents(std::max(s.width(), t.width()), s.height() + t.height());
    return style()->sizeFromContents(QStyle::CT_TabWidget, &option, contents, this);
}

bool TabWidget::event(QEvent* event)
{
    // This widget has no QLayout of its own, so when the bar or the stack calls updateGeometry, Qt
    // posts the request here and the children must be placed by hand.
    if (event->type() == QEvent::LayoutRequest)
        setUpLayout();
    return QWidget::event(event);
}

// Control+Tab that reaches the widget wraps and skips disabled tabs.
void TabWidget::keyPressEvent(QKeyEvent* event)
{
    const bool tabKey = event->key() == Qt::Key_Tab || event->key() == Qt::Key_Backtab;
    // With fewer than two tabs there is nowhere to go; ignoring the event lets the parent have the
    // key.
    if (!tabKey || count() < 2 || !(event->modifiers() & Qt::ControlModifier))
    {
        event->ignore();
        return;
    }
    const int step = (event->key() == Qt::Key_Backtab || (event->modifiers() & Qt::ShiftModifier)) ? -1 : +1;
    int index = currentIndex();
    for (int taken = 0; taken < count(); ++taken)
    {
        // Adding count() keeps the remainder from going negative: with three tabs, stepping back
        // from 0 gives (0 - 1 + 3) % 3 = 2. After count() steps the search is back at its start,
        // so it ends even if no tab is enabled.
        index = (index + step + count()) % count();
        if (isTabEnabled(index))
        {
            setCurrentIndex(index);
            break;
        }
    }
    if (!QApplication::focusWidget())
        tabs_->setFocus(Qt::OtherFocusReason);
}

void TabWidget::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    QStyleOptionTabWidgetFrame option;
    initStyleOption(&option);
    // initStyleOption set the rect to the whole widget; the frame belongs around the pane alone.
    option.rect = panelRect_;
    style()->drawPrimitive(QStyle::PE_FrameTabWidget, &option, &painter, this);
}

void TabWidget::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The bar is refreshed first because setUpLayout reads its size hint and the current tab's
    // rectangle.
    tabs_->refresh();
    setUpLayout();
}

void TabWidget::showEvent(QShowEvent*)
{
    setUpLayout();
}

void TabWidget::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::StyleChange)
        setUpLayout();
    QWidget::changeEvent(event);
}

// ---- ChildWrapper ----

ChildWrapper::ChildWrapper(QWidget* parent) : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);
}

ChildWrapper::~ChildWrapper() = default;

void ChildWrapper::setChild(QWidget* child)
{
    // The child is just remembered, not reparented; attachChild is what puts it into the layout.
    // Later calls are ignored.
    if (!child_)
        child_ = child;
}

QWidget* ChildWrapper::child() const
{
    return child_;
}

// Gives target the size of reference and a position taken from its global origin. QWidget::move
// counts from the parent unless the widget is a window, so target should be one. A false show
// still shows target if reference is visible.
void ChildWrapper::placeOver(QWidget* target, QWidget* reference, bool show)
{
    const QPoint origin = reference->mapToGlobal(QPoint(0, 0));
    target->resize(reference->size());
    target->move(std::abs(origin.x()), std::abs(origin.y()));
    target->setVisible(show || reference->isVisible());
}

void ChildWrapper::detachChild()
{
    // A child that is already floating, or was not attached yet, is left alone.
    if (!child_ || child_->parentWidget() != this || !parentWidget())
        return;
    layout()->removeWidget(child_);
    // setParent has to come before placeOver: it makes the child a window, to which global
    // positions apply, and it hides the child, which placeOver then shows again if the parent is
    // visible.
    child_->setParent(nullptr);
    placeOver(child_, parentWidget(), false);
}

void ChildWrapper::attachChild()
{
    if (!child_ || child_->parentWidget() == this || !parentWidget())
        return;
    // The parent is placed first, while the child is still a window with its own size and
    // position. addWidget then reparents the child and hands its geometry to the layout.
    placeOver(parentWidget(), child_, true);
    layout()->addWidget(child_);
}
