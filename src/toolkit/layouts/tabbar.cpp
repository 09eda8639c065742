/*
 * Runs a bar of tabs that wraps into rows and keeps the current tab in the bottom one. Adding,
 * removing or renaming a tab goes through refresh, which lays out a visible bar at once and marks
 * a hidden one dirty. layoutTabs writes each tab's row and rectangle; painting, hit tests and
 * hover read them through tabRect. Selecting a tab from an upper row moves it to the end of the
 * list, so indexes can change with a selection. Press, move and release share pressedIndex_,
 * pressPos_ and dragIndex_, from which the release decides between closing, selecting and
 * dragging.
 */
#include "toolkit/layouts/tabbar.h"

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QHelpEvent>
#include <QHoverEvent>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QShortcutEvent>
#include <QStyle>
#include <QStyleOptionTab>
#include <QToolTip>
#include <QWhatsThis>
#include <QWheelEvent>
#include <algorithm>

#include "esl/esl_assert.h"
#include "esl/esl_debug_group.h"

ESL_DEBUG_GROUP(docktab)

namespace {

// Limits for the width minimumSizeHint asks for, so one very long label cannot demand more than
// 2048 pixels.
const int kMinimumBarWidth = 128;
const int kMaximumBarWidth = 2048;
// A drag starts when the pointer has moved further than this on either axis: 11 pixels do, 10 do
// not.
const int kDragThreshold = 10;
const int kCloseIconBound = 32;

// The close cross, 10 by 9 pixels; each key names one shade.
const char* const kCrossRows[] = {
    ".*      @*", "..$*   $* ", "  .$* *   ", "   ..@*   ", "   .$$*   ",
    "  .@* .*  ", " .$*   @* ", " .(     * ", "         *",
};

QImage drawCross(QRgb (*shade)(char))
{
    const int width = 10;
    const int height = static_cast<int>(std::size(kCrossRows));
    QImage image(width, height, QImage::Format_ARGB32);
    // A new QImage holds undefined pixels; the fill makes the skipped blanks see-through.
    image.fill(Qt::transparent);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if (kCrossRows[y][x] != ' ')
                image.setPixel(x, y, shade(kCrossRows[y][x]));
    return image;
}

QRgb redShade(char key)
{
    switch (key)
    {
    case '.': return qRgb(0xAA, 0, 0);
    case '$': return qRgb(0xBB, 0, 0);
    case '@': return qRgb(0xCC, 0, 0);
    case '(': return qRgb(0xEE, 0, 0);
    default: return qRgb(0xFF, 0, 0);
    }
}

QRgb greyShade(char key)
{
    switch (key)
    {
    case '.': return qRgb(0x9A, 0x9A, 0x9A);
    case '$': return qRgb(0xB4, 0xB4, 0xB4);
    case '@': return qRgb(0xCC, 0xCC, 0xCC);
    case '(': return qRgb(0xE6, 0xE6, 0xE6);
    default: return qRgb(0xFD, 0xFD, 0xFD);
    }
}

// Made once per process and shared by every bar.
const QImage& activeCross()
{
    static const QImage image = drawCross(redShade);
    return image;
}

const QImage& disabledCross()
{
    static const QImage image = drawCross(greyShade);
    return image;
}

} // namespace

TabBar::TabBar(QWidget* parent) : QWidget(parent)
{
    // paintEvent picks between these by mode: red for the current tab or the cross under the
    // pointer, grey elsewhere.
    closeIcon_.addPixmap(QPixmap::fromImage(activeCross()), QIcon::Active, QIcon::Off);
    closeIcon_.addPixmap(QPixmap::fromImage(disabledCross()), QIcon::Disabled, QIcon::Off);

    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // Without tracking, moves arrive only while a button is held, and the cross under the pointer
    // would not light up.
    setMouseTracking(true);

    auto* nextAction = new QAction(this);
    nextAction->setShortcuts({QKeySequence(Qt::CTRL | Qt::Key_Tab), QKeySequence(Qt::CTRL | Qt::Key_PageUp)});
    nextAction->setShortcutContext(Qt::WindowShortcut);
    addAction(nextAction);
    ESL_ASSERT(connect(nextAction, &QAction::triggered, this, &TabBar::next));

    auto* previousAction = new QAction(this);
    previousAction->setShortcuts(
        {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Tab), QKeySequence(Qt::CTRL | Qt::Key_PageDown)});
    previousAction->setShortcutContext(Qt::WindowShortcut);
    addAction(previousAction);
    ESL_ASSERT(connect(previousAction, &QAction::triggered, this, &TabBar::previous));
}

// A bar that goes while a tab is dragged gives the cursor back.
TabBar::~TabBar()
{
    if (dragCursorSet_)
        QApplication::restoreOverrideCursor();
}

// ---- Tab list ----

int TabBar::insertTab(int index, const QIcon& icon, const QString& text)
{
    Tab tab;
    tab.text = text;
    tab.icon = icon;
    grabTabShortcut(tab);
    // An index outside the list, count() included, appends; addTab passes -1 for this.
    if (!isValidIndex(index))
        index = static_cast<int>(tabs_.size());
    tabs_.insert(index, tab);
    // A first tab becomes current. Otherwise a tab put at or before the current one shifts it:
    // with current 2, inserting at 1 makes it 3, without a signal here since the selection is the
    // same tab.
    if (tabs_.size() == 1)
        setCurrentIndex(index);
    else if (currentIndex_ >= index)
        ++currentIndex_;
    refresh();
    return index;
}

int TabBar::insertTab(int index, const QString& text)
{
    return insertTab(index, QIcon(), text);
}

int TabBar::addTab(const QString& text)
{
    return insertTab(-1, text);
}

int TabBar::addTab(const QIcon& icon, const QString& text)
{
    return insertTab(-1, icon, text);
}

void TabBar::removeTab(int index)
{
    if (!isValidIndex(index))
        return;
    releaseShortcut(tabs_[index].shortcutId);
    tabs_.removeAt(index);
    if (index == currentIndex_)
    {
        // Cleared first, or setCurrentIndex would see no change and return: when tab 1 of three is
        // removed, the tab that follows takes index 1.
        currentIndex_ = -1;
        if (tabs_.isEmpty())
            emit currentChanged(-1);
        else
            setCurrentIndex(std::min(index, count() - 1));
    }
    else if (index < currentIndex_)
    {
        // The same tab now sits one place to the left; setCurrentIndex announces the new number
        // where a plain decrement would not.
        setCurrentIndex(currentIndex_ - 1);
    }
    updateCursor(mapFromGlobal(QCursor::pos()));
    refresh();
}

int TabBar::count() const
{
    return static_cast<int>(tabs_.size());
}

int TabBar::currentIndex() const
{
    return currentIndex_;
}

void TabBar::grabTabShortcut(Tab& tab)
{
    // "&File" yields Alt+F; a text without a mnemonic yields an empty sequence, for which Qt grabs
    // nothing and returns id 0.
    tab.shortcutId = grabShortcut(QKeySequence::mnemonic(tab.text), Qt::WindowShortcut);
}

// ---- Per-tab attributes ----

QString TabBar::tabText(int index) const
{
    return isValidIndex(index) ? tabs_[index].text : QString();
}

void TabBar::setTabText(int index, const QString& text)
{
    if (!isValidIndex(index))
        return;
    Tab& tab = tabs_[index];
    // The old shortcut goes while its id is still known; the grab below overwrites it.
    releaseShortcut(tab.shortcutId);
    tab.text = text;
    grabTabShortcut(tab);
    // A fresh grab is enabled, so a disabled tab has to pass its state on again.
    setShortcutEnabled(tab.shortcutId, tab.enabled);
    refresh();
}

QString TabBar::tabToolTip(int index) const
{
    return isValidIndex(index) ? tabs_[index].toolTip : QString();
}

void TabBar::setTabToolTip(int index, const QString& tip)
{
    if (isValidIndex(index))
        tabs_[index].toolTip = tip;
}

QString TabBar::tabWhatsThis(int index) const
{
    return isValidIndex(index) ? tabs_[index].whatsThis : QString();
}

void TabBar::setTabWhatsThis(int index, const QString& text)
{
    if (isValidIndex(index))
        tabs_[index].whatsThis = text;
}

QIcon TabBar::tabIcon(int index) const
{
    return isValidIndex(index) ? tabs_[index].icon : QIcon();
}

// Only a change between icon and no icon changes the tab's size.
void TabBar::setTabIcon(int index, const QIcon& icon)
{
    if (!isValidIndex(index))
        return;
    const bool sizeMayChange = tabs_[index].icon.isNull() || icon.isNull();
    tabs_[index].icon = icon;
    if (sizeMayChange)
        refresh();
    else
        update(tabRect(index));
}

QColor TabBar::tabTextColor(int index) const
{
    return isValidIndex(index) ? tabs_[index].textColor : QColor();
}

void TabBar::setTabTextColor(int index, const QColor& color)
{
    if (!isValidIndex(index))
        return;
    tabs_[index].textColor = color;
    update(tabRect(index));
}

QVariant TabBar::tabData(int index) const
{
    return isValidIndex(index) ? tabs_[index].data : QVariant();
}

void TabBar::setTabData(int index, const QVariant& data)
{
    if (isValidIndex(index))
        tabs_[index].data = data;
}

bool TabBar::isTabEnabled(int index) const
{
    return isValidIndex(index) && tabs_[index].enabled;
}

// Disabling the current tab moves on to the next one, enabled or not.
void TabBar::setTabEnabled(int index, bool enabled)
{
    if (!isValidIndex(index))
        return;
    tabs_[index].enabled = enabled;
    setShortcutEnabled(tabs_[index].shortcutId, enabled);
    update();
    // With no current tab, the one enabled takes the place. Disabling the only tab leaves it
    // current, since the wrap leads back to the same index.
    if (enabled && !isValidIndex(currentIndex_))
        setCurrentIndex(index);
    else if (!enabled && index == currentIndex_)
        setCurrentIndex(index + 1 < count() ? index + 1 : 0);
}

// ---- Selection ----

void TabBar::setCurrentIndex(int index)
{
    if (!isValidIndex(index) || index == currentIndex_)
        return;
    if (tabs_[index].row == rowCount_ - 1)
    {
        currentIndex_ = index;
        update();
        emit currentChanged(index);
        return;
    }
    // The tab is about to become the last one. currentIndex_ has to say so before moveTabToBottom
    // lays out, or layoutTabs would take a different tab for the current one. Listeners get
    // tabMovedBottom with the old index on this path, not currentChanged.
    currentIndex_ = count() - 1;
    moveTabToBottom(index);
}

// The window-wide keys wrap, even onto a disabled tab.
void TabBar::next()
{
    if (currentIndex_ == count() - 1)
        setCurrentIndex(0);
    else
        selectNextEnabled(+1);
}

void TabBar::previous()
{
    if (currentIndex_ == 0)
        setCurrentIndex(count() - 1);
    else
        selectNextEnabled(-1);
}

// Stops at either end without wrapping.
void TabBar::selectNextEnabled(int step)
{
    for (int index = currentIndex_ + step; isValidIndex(index); index += step)
    {
        if (tabs_[index].enabled)
        {
            setCurrentIndex(index);
            return;
        }
    }
}

void TabBar::moveTabToBottom(int index)
{
    if (!isValidIndex(index))
        return;
    const Tab tab = tabs_[index];
    tabs_.removeAt(index);
    tabs_.append(tab);
    layoutTabs();
    update();
    emit tabMovedBottom(index);
}

// ---- Geometry ----

void TabBar::ensureLayout() const
{
    // A const query such as tabRect or sizeHint can thus run a full layout, which may reorder the
    // tabs and emit tabMovedBottom.
    if (layoutDirty_)
        const_cast<TabBar*>(this)->layoutTabs();
}

QRect TabBar::tabRect(int index) const
{
    if (!isValidIndex(index))
        return QRect();
    ensureLayout();
    return tabs_[index].rect;
}

int TabBar::tabAt(const QPoint& pos) const
{
    if (isValidIndex(currentIndex_) && tabRect(currentIndex_).contains(pos))
        return currentIndex_;
    for (int index = 0; index < count(); ++index)
        if (tabRect(index).contains(pos))
            return index;
    return -1;
}

QSize TabBar::tabSizeHint(int index) const
{
    if (!isValidIndex(index))
        return QSize(-1, -1);
    QStyleOptionTab option;
    initStyleOption(&option, index);
    const int hspace = style()->pixelMetric(QStyle::PM_TabBarTabHSpace, &option, this);
    const int vspace = style()->pixelMetric(QStyle::PM_TabBarTabVSpace, &option, this);
    const QFontMetrics metrics = fontMetrics();

    int iconWidth = 0;
    int iconHeight = 0;
    int extra = 0;
    if (!tabs_[index].icon.isNull())
    {
        iconWidth = option.iconSize.width();
        iconHeight = option.iconSize.height();
        extra = 4;
    }
    // Only the size is used here; the position may stem from the previous layout.
    const QRect close = closeRect(index);
    if (close.isValid())
        extra += 4;

    // For example, a label of 60, a cross of 10, an icon of 16 and a space of 24 make 110, and the
    // two gaps of 4 bring it to 118.
    const int width =
        metrics.size(Qt::TextShowMnemonic, tabs_[index].text).width() + close.width() + iconWidth + hspace + extra;
    const int height = std::max({close.height(), iconHeight, metrics.height()}) + vspace;
    return style()->sizeFromContents(QStyle::CT_TabBarTab, &option, QSize(width, height), this);
}

int TabBar::tabHSpace() const
{
    QStyleOptionTab option;
    option.initFrom(this);
    return style()->pixelMetric(QStyle::PM_TabBarTabHSpace, &option, this);
}

QRect TabBar::iconRect(int index) const
{
    const QRect r = tabRect(index);
    const QSize size = iconSize();
    return QRect(QPoint(r.left() + tabHSpace() / 2, r.top() + (r.height() - size.height()) / 2), size);
}

QRect TabBar::closeRect(int index) const
{
    const QRect r = tabRect(index);
    const QSize size = closeIconSize();
    // right() is the last pixel inside the tab. In a tab 100 wide and 25 high at the origin, with
    // a space of 24, a cross of 10 by 9 starts at 99 - 10 - 12 = 77 and at (25 - 9) / 2 = 8.
    return QRect(QPoint(r.right() - size.width() - tabHSpace() / 2, r.top() + (r.height() - size.height()) / 2), size);
}

QSize TabBar::closeIconSize() const
{
    if (closeIcon_.isNull())
        return QSize(-1, -1);
    const QSize maxSize(kCloseIconBound, kCloseIconBound);
    const QSize sz = closeIcon_.actualSize(maxSize, QIcon::Active, QIcon::Off);
    // One rectangle serves both modes, so an icon must have the same size in each.
    ESL_ASSERT(sz == closeIcon_.actualSize(maxSize, QIcon::Disabled));
    return sz;
}

void TabBar::layoutTabs()
{
    if (tabs_.isEmpty())
        return;
    ESL_DEBUG_PRINT(2, "TabBar::layoutTabs()\n");
    // Cleared before measuring: tabSizeHint calls tabRect, whose ensureLayout would otherwise
    // start this method again without end.
    layoutDirty_ = false;

    // The rows are fitted to the parent's width, not to the bar's own; without a parent the widest
    // tab so far sets the limit.
    int avail = parentWidget() ? parentWidget()->width() : 0;
    int row = 0;
    int rowStart = 0;
    int x = 0;
    const int last = count() - 1;
    for (int i = 0; i <= last; ++i)
    {
        const QSize size = tabSizeHint(i);
        avail = std::max(avail, size.width());
        // Four tabs of 100 in 300 pixels: tab 2 alone would just fit, but with tab 3 the sum is
        // 400, so it breaks the row and the split is two and two.
        bool breakRow = x + size.width() > avail;
        // The last two tabs start a row together rather than leave one alone.
        if (!breakRow && count() > 2 && i == last - 1)
            breakRow = x + size.width() + tabSizeHint(i + 1).width() > avail;
        // The second test keeps a row from being closed while empty, as when the second-last tab
        // already starts one.
        if (breakRow && i > rowStart)
        {
            distributeRow(rowStart, i, avail);
            ++row;
            rowStart = i;
            x = 0;
        }
        tabs_[i].row = row;
        tabs_[i].rect = QRect(x, row * size.height(), size.width(), size.height());
        if (i == last)
            distributeRow(rowStart, count(), avail);
        // x adds up natural widths; the stretching of finished rows does not enter the fit test.
        x += size.width();
    }
    rowCount_ = row + 1;

    // Moving the tab runs this method again, but the last tab in the list is in the bottom row by
    // definition, so the nested run does not move it a second time.
    if (isValidIndex(currentIndex_) && tabs_[currentIndex_].row != rowCount_ - 1)
    {
        const int index = currentIndex_;
        currentIndex_ = count() - 1;
        moveTabToBottom(index);
    }
}

// The spare width of a row is spread evenly; the remainder stays at its end.
void TabBar::distributeRow(int from, int to, int avail)
{
    if (to <= from)
        return;
    int used = 0;
    for (int i = from; i < to; ++i)
        used += tabs_[i].rect.width();
    // Three tabs of 100 in 310 pixels get 10 / 3 = 3 each: they start at 0, 103 and 206, are 103
    // wide and leave 1 pixel over.
    const int each = (avail - used) / (to - from);
    if (each <= 0)
        return;
    for (int i = from; i < to; ++i)
    {
        QRect& rect = tabs_[i].rect;
        const int k = i - from;
        // setLeft and setRight move one edge each, so the tab shifts by k shares and widens by
        // one.
        rect.setLeft(rect.left() + k * each);
        rect.setRight(rect.right() + (k + 1) * each);
    }
}

QSize TabBar::sizeHint() const
{
    ensureLayout();
    QRect bounds;
    for (const Tab& tab : tabs_)
        bounds = bounds.united(tab.rect);
    return bounds.size();
}

QSize TabBar::minimumSizeHint() const
{
    // Tabs can wrap, so the widest one sets the width; the height is that of the rows as laid out
    // now.
    int widest = 0;
    for (int index = 0; index < count(); ++index)
        widest = std::max(widest, tabSizeHint(index).width());
    return QSize(std::clamp(widest, kMinimumBarWidth, kMaximumBarWidth), sizeHint().height());
}

// ---- Appearance ----

QSize TabBar::iconSize() const
{
    if (iconSize_.width() >= 0 && iconSize_.height() >= 0)
        return iconSize_;
    const int side = style()->pixelMetric(QStyle::PM_TabBarIconSize, nullptr, this);
    return QSize(side, side);
}

void TabBar::setIconSize(const QSize& size)
{
    iconSize_ = size;
    layoutDirty_ = true;
    update();
    updateGeometry();
}

QIcon TabBar::closeIcon() const
{
    return closeIcon_;
}

void TabBar::setCloseIcon(const QIcon& icon)
{
    closeIcon_ = icon;
    layoutDirty_ = true;
    update();
    updateGeometry();
}

void TabBar::refresh()
{
    if (!isVisible())
    {
        // A hidden bar only notes the debt; showEvent or the first geometry query pays it.
        layoutDirty_ = true;
        return;
    }
    layoutTabs();
    update();
    updateGeometry();
}

void TabBar::initStyleOption(QStyleOptionTab* option, int index) const
{
    if (!option || !isValidIndex(index))
        return;
    const Tab& tab = tabs_[index];
    option->initFrom(this);
    // initFrom copies the state of the whole bar; left in, focus and hover would show on every
    // tab. The current tab gets the focus back below.
    option->state &= ~(QStyle::State_HasFocus | QStyle::State_MouseOver);
    option->rect = tabRect(index);
    option->row = 0;
    if (index == pressedIndex_)
        option->state |= QStyle::State_Sunken;
    if (index == currentIndex_)
    {
        option->state |= QStyle::State_Selected;
        if (hasFocus())
            option->state |= QStyle::State_HasFocus;
    }
    if (!tab.enabled)
        option->state &= ~QStyle::State_Enabled;
    if (isActiveWindow())
        option->state |= QStyle::State_Active;

    option->text = tab.text;
    if (tab.textColor.isValid())
        option->palette.setBrush(foregroundRole(), QBrush(tab.textColor));
    option->icon = tab.icon;
    option->iconSize = iconSize();
    option->rightButtonSize = closeIconSize();

    if (index > 0 && index - 1 == currentIndex_)
        option->selectedPosition = QStyleOptionTab::PreviousIsSelected;
    else if (index < count() - 1 && index + 1 == currentIndex_)
        option->selectedPosition = QStyleOptionTab::NextIsSelected;
    else
        option->selectedPosition = QStyleOptionTab::NotAdjacent;
    option->position = QStyleOptionTab::End;
}

// The bar draws the labels itself; the style only draws the tab shapes.
void TabBar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // Read at paint time, so mouseMoveEvent has only to call update() for the lit cross to follow
    // the pointer.
    const QPoint cursor = mapFromGlobal(QCursor::pos());
    for (int i = 0; i < count(); ++i)
    {
        QStyleOptionTab option;
        initStyleOption(&option, i);
        if (!tabs_[i].enabled && i != currentIndex_)
            option.palette.setCurrentColorGroup(QPalette::Disabled);
        // Emptied so that the style does not draw the label a second time.
        option.text.clear();
        style()->drawControl(QStyle::CE_TabBarTab, &option, &painter, this);

        QRect label = tabRect(i);
        // An icon 16 wide puts the label 32 pixels in; without an icon it starts at 8.
        label.setLeft(label.left() + (tabs_[i].icon.isNull() ? 8 : 2 * option.iconSize.width()));
        painter.save();
        painter.setPen(QPen());
        painter.drawText(label, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextShowMnemonic, tabs_[i].text);
        painter.restore();

        // A lone tab gets no cross, and updateCursor shows no hand over it.
        if (count() != 1)
        {
            const QRect close = closeRect(i);
            const bool active = i == currentIndex_ || close.contains(cursor);
            const QPixmap pixmap =
                closeIcon_.pixmap(closeIconSize(), active ? QIcon::Active : QIcon::Disabled, QIcon::Off);
            painter.drawPixmap(close, pixmap);
        }
    }
}

// ---- Mouse, keys and wheel ----

bool TabBar::selectsOn(QEvent::Type type) const
{
    QStyleOptionTabBarBase option;
    option.initFrom(this);
    // The hint is an event type, so the style decides whether a press or a release selects.
    return style()->styleHint(QStyle::SH_TabBar_SelectMouseType, &option, this) == type;
}

void TabBar::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
    {
        event->ignore();
        return;
    }
    ESL_DEBUG_PRINT(2, "TabBar::mousePressEvent()\n");
    const QPoint pos = event->position().toPoint();
    // Kept even for a press on the cross, as the release has to match it to count as a close
    // click.
    pressedIndex_ = tabAt(pos);
    if (pressedIndex_ == -1 || closeRect(pressedIndex_).contains(pos))
        return;
    pressPos_ = pos;
    if (selectsOn(QEvent::MouseButtonPress))
        setCurrentIndex(pressedIndex_);
    else
        repaint(tabRect(pressedIndex_));
}

void TabBar::mouseMoveEvent(QMouseEvent* event)
{
    ESL_DEBUG_PRINT(2, "TabBar::mouseMoveEvent()\n");
    const QPoint pos = event->position().toPoint();
    updateCursor(pos);
    update();
    if (event->buttons() != Qt::LeftButton)
    {
        event->ignore();
        return;
    }
    if (!isActiveWindow() || count() < 2)
        return;
    const QPoint moved = pos - pressPos_;
    if (std::abs(moved.x()) <= kDragThreshold && std::abs(moved.y()) <= kDragThreshold)
        return;
    // The dragged tab is the one under the press point, wherever the pointer is now. It is only
    // noted here; the release reports it.
    dragIndex_ = tabAt(pressPos_);
    // An override cursor already in force is left alone, and dragCursorSet_ records whether
    // endDrag has one to take back.
    if (!QApplication::overrideCursor())
    {
        QApplication::setOverrideCursor(Qt::DragCopyCursor);
        dragCursorSet_ = true;
    }
}

void TabBar::endDrag()
{
    if (dragCursorSet_)
    {
        QApplication::restoreOverrideCursor();
        dragCursorSet_ = false;
    }
    dragIndex_ = -1;
}

void TabBar::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
    {
        event->ignore();
        return;
    }
    ESL_DEBUG_PRINT(2, "TabBar::mouseReleaseEvent()\n");
    const QPoint pos = event->position().toPoint();
    int index = tabAt(pos);
    if (index == pressedIndex_)
    {
        // Cleared before the signal, whose slots may change the tabs.
        pressedIndex_ = -1;
        if (index != -1 && closeRect(index).contains(pos))
        {
            // A release on a close button ends any drag without reporting it.
            endDrag();
            emit closeTabClicked(index);
            return;
        }
    }
    else
    {
        pressedIndex_ = -1;
        // -1 turns the selection below into a no-op; a drag under way is still reported.
        index = -1;
    }
    if (selectsOn(QEvent::MouseButtonRelease))
        setCurrentIndex(index);
    if (dragIndex_ != -1)
    {
        // endDrag resets dragIndex_, so it is copied; the cursor is back before the slots run.
        const int dragged = dragIndex_;
        endDrag();
        emit initiateDrag(dragged);
    }
}

void TabBar::mouseDoubleClickEvent(QMouseEvent* event)
{
    ESL_DEBUG_PRINT(2, "TabBar::mouseDoubleClickEvent()\n");
    if (event->buttons() != Qt::LeftButton)
    {
        event->ignore();
        return;
    }
    const int index = tabAt(event->position().toPoint());
    if (index != -1)
        emit tabDoubleClicked(index);
}

void TabBar::updateCursor(const QPoint& pos)
{
    const int index = tabAt(pos);
    if (index == -1)
        return;
    const bool onClose = count() >= 2 && closeRect(index).contains(pos);
    setCursor(onClose ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void TabBar::keyPressEvent(QKeyEvent* event)
{
    if (event->key() != Qt::Key_Left && event->key() != Qt::Key_Right)
    {
        event->ignore();
        return;
    }
    ESL_DEBUG_PRINT(2, "TabBar::KeyPressEvent()\n");
    // In a right-to-left layout the arrows swap, so that Right steps back.
    const Qt::Key back = layoutDirection() == Qt::RightToLeft ? Qt::Key_Right : Qt::Key_Left;
    selectNextEnabled(event->key() == back ? -1 : +1);
}

void TabBar::wheelEvent(QWheelEvent* event)
{
    ESL_DEBUG_PRINT(2, "TabBar::WheelEvent()\n");
    selectNextEnabled(event->angleDelta().y() > 0 ? -1 : +1);
    // The base ignores the event, so it travels on to the parent.
    QWidget::wheelEvent(event);
}

// ---- Other events ----

bool TabBar::handleHover(QEvent* event)
{
    auto* hover = static_cast<QHoverEvent*>(event);
    if (event->type() == QEvent::HoverLeave)
    {
        const QRect old = hoverRect_;
        hoverRect_ = QRect();
        update(old);
        return true;
    }
    const QPoint pos = hover->position().toPoint();
    if (hoverRect_.contains(pos))
        return true;
    const QRect old = hoverRect_;
    for (int index = 0; index < count(); ++index)
    {
        if (tabRect(index).contains(pos))
        {
            hoverRect_ = tabRect(index);
            break;
        }
    }
    // (-1, -1) marks an entry without an earlier position, so there is no old tab to redraw.
    if (hover->oldPosF() != QPointF(-1, -1))
        update(old);
    update(hoverRect_);
    return true;
}

bool TabBar::event(QEvent* event)
{
    switch (event->type())
    {
    case QEvent::HoverEnter:
    case QEvent::HoverMove:
    case QEvent::HoverLeave: return handleHover(event);
    case QEvent::ToolTip:
    {
        auto* help = static_cast<QHelpEvent*>(event);
        const int index = tabAt(help->pos());
        // The tip belongs to the icon area; elsewhere on the tab the base class handles the event.
        if (index != -1 && !tabs_[index].toolTip.isEmpty() && iconRect(index).contains(help->pos()))
        {
            QToolTip::showText(help->globalPos(), tabs_[index].toolTip, this);
            return true;
        }
        break;
    }
    case QEvent::WhatsThis:
    {
        auto* help = static_cast<QHelpEvent*>(event);
        const int index = tabAt(help->pos());
        if (index != -1 && !tabs_[index].whatsThis.isEmpty())
        {
            QWhatsThis::showText(help->globalPos(), tabs_[index].whatsThis, this);
            return true;
        }
        break;
    }
    case QEvent::QueryWhatsThis:
    {
        const int index = tabAt(static_cast<QHelpEvent*>(event)->pos());
        event->setAccepted(index != -1 && !tabs_[index].whatsThis.isEmpty());
        return true;
    }
    case QEvent::Shortcut:
    {
        // The ids are those stored by grabTabShortcut; an unknown one goes to the base class.
        const int id = static_cast<QShortcutEvent*>(event)->shortcutId();
        for (int index = 0; index < count(); ++index)
        {
            if (tabs_[index].shortcutId == id)
            {
                setCurrentIndex(index);
                return true;
            }
        }
        break;
    }
    default: break;
    }
    return QWidget::event(event);
}

void TabBar::resizeEvent(QResizeEvent*)
{
    // Tested before layoutTabs clears the flag: pending changes may alter the number of rows, and
    // with it the height the bar asks for.
    if (layoutDirty_)
        updateGeometry();
    layoutTabs();
}

void TabBar::showEvent(QShowEvent*)
{
    // The bar already counts as visible here, so refresh lays out at once.
    if (layoutDirty_)
        refresh();
    if (!isValidIndex(currentIndex_))
        setCurrentIndex(0);
}

// Hiding changes nothing: the layout waits for the next show.
void TabBar::hideEvent(QHideEvent*) {}

void TabBar::changeEvent(QEvent* event)
{
    // Both enter into tabSizeHint, so the rows may break elsewhere.
    if (event->type() == QEvent::StyleChange || event->type() == QEvent::FontChange)
        refresh();
    QWidget::changeEvent(event);
}
