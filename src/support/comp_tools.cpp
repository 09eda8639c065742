/*
 * Widgets and helpers for Qt interfaces: labels that act as buttons, a narrow push button, guards
 * that undo a change at the end of a scope, a menu builder, and functions for tab order, colours
 * and positions. The clickable label stores its normal colour, underline and margin, and
 * refreshLook derives the shown colours and font from them and from the hover, focus and enabled
 * states. Painting chooses the pixmap by the same highlight test, so text and picture agree. Its
 * setters hide QLabel's, and internal changes go to the QLabel versions so that the stored look
 * survives. A QApplication must exist before these widgets are made.
 */
#include "support/comp_tools.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QButtonGroup>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QMovie>
#include <QPainter>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionFocusRect>
#include <QTextBlock>
#include <QTextEdit>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <algorithm>

#include "esl/esl_assert.h"
#include "esl/esl_debug_group.h"

ESL_DEBUG_GROUP(comp_tools)

namespace {

// The room a menu takes per action when it is fitted above the screen's bottom.
const int menu_action_height = 27;
// The grid on which findAnchorPoint looks for the link.
const int anchor_search_step = 2;
// Added below the link's line by findAnchorPoint, so the returned point does not touch the text.
const int anchor_point_drop = 2;

void setObjectNameIfGiven(QObject* object, const char* name)
{
    if (name)
        object->setObjectName(QString::fromLatin1(name));
}

} // namespace

// --- MouseQLabel

MouseQLabel::MouseQLabel(QWidget* parent, const char* name, Qt::WindowFlags flags) : QLabel(parent, flags)
{
    setObjectNameIfGiven(this, name);
    setTextInteractionFlags(Qt::NoTextInteraction);
}

MouseQLabel::MouseQLabel(const QString& text, QWidget* parent, const char* name, Qt::WindowFlags flags)
    : QLabel(text, parent, flags)
{
    setObjectNameIfGiven(this, name);
    setTextInteractionFlags(Qt::NoTextInteraction);
}

// Global position of the label's lowest left pixel, where a popup can open under it. A label 20
// pixels high gives local y 19. The mouse and key signals carry this point, not the pointer's
// position.
QPoint MouseQLabel::bottomLeftPoint() const
{
    return mapToGlobal(QPoint(0, height() - 1));
}

void MouseQLabel::mousePressEvent(QMouseEvent* event)
{
    // The base handler runs first because it may leave the event ignored, and an ignored press
    // goes on to the parent. Accepting afterwards keeps left and right presses here; other buttons
    // stay as QLabel left them.
    QLabel::mousePressEvent(event);
    if (event->button() == Qt::LeftButton || event->button() == Qt::RightButton)
        event->accept();
}

void MouseQLabel::mouseReleaseEvent(QMouseEvent* event)
{
    // Clicks are reported on release, not on press. Emitting is the last step, so nothing of the
    // label is used after the slots have run.
    QLabel::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton)
    {
        event->accept();
        emit leftButtonClicked(bottomLeftPoint());
    }
    else if (event->button() == Qt::RightButton)
    {
        event->accept();
        emit rightButtonClicked(bottomLeftPoint());
    }
}

// Qt sends press, release, double click, release, so a left double click also emits
// leftButtonClicked twice, once before and once after this signal.
void MouseQLabel::mouseDoubleClickEvent(QMouseEvent* event)
{
    QLabel::mouseDoubleClickEvent(event);
    event->accept();
    emit doubleClicked(bottomLeftPoint());
}

// Unless mouse tracking is on, Qt sends move events only while a button is held.
void MouseQLabel::mouseMoveEvent(QMouseEvent* event)
{
    QLabel::mouseMoveEvent(event);
    emit moveEvent(bottomLeftPoint());
}

void MouseQLabel::keyReleaseEvent(QKeyEvent* event)
{
    // Space acts as a left click for keyboard users, which needs a focus policy that lets the
    // label take the focus. Other keys keep QLabel's handling.
    if (event->key() != Qt::Key_Space)
    {
        QLabel::keyReleaseEvent(event);
        return;
    }
    event->accept();
    emit leftButtonClicked(bottomLeftPoint());
}

// --- ClickableQLabel

ClickableQLabel::ClickableQLabel(QWidget* parent, const char* name, Qt::WindowFlags flags)
    : MouseQLabel(parent, name, flags)
{
    init();
}

ClickableQLabel::ClickableQLabel(const QString& text, QWidget* parent, const char* name, Qt::WindowFlags flags)
    : MouseQLabel(text, parent, name, flags)
{
    init();
}

void ClickableQLabel::init()
{
    setCursor(Qt::PointingHandCursor);
    // This is the class's own setFont, so it also records the application font's underline as the
    // normal one.
    setFont(QApplication::font());
    setPalette(QApplication::palette());
    // Read before any pixel is added for the focus frame, so that setMargin can start from the
    // plain value.
    _baseMargin = margin();
}

// Keyboard focus highlights as hovering does; a disabled label is not highlighted even under the
// pointer.
bool ClickableQLabel::isHighlighted() const
{
    return isEnabled() && (_hovered || underMouse() || hasFocus());
}

// Must run after a change of hover, focus or enabled state, since it reads them afresh. The colour
// is the link colour when highlighted, else the one kept by setTextPalette, else the application's
// text colour.
void ClickableQLabel::refreshLook()
{
    const bool highlighted = isHighlighted();
    QColor color = _textColor;
    if (highlighted)
        color = palette().color(QPalette::Active, QPalette::Link);
    else if (!color.isValid())
        color = QApplication::palette().color(QPalette::Active, QPalette::WindowText);
    QPalette look = palette();
    look.setColor(QPalette::Active, QPalette::WindowText, color);
    look.setColor(QPalette::Inactive, QPalette::WindowText, color);
    // QLabel's setter is used because setTextPalette would store the highlight colour as the
    // normal one, and leaving the label could then not restore it.
    QLabel::setPalette(look);

    QFont lookFont = font();
    if (highlighted || (_underlineWhenEnabled && isEnabled()))
        lookFont.setUnderline(true);
    else
        lookFont.setUnderline(_normalUnderline);
    // applyFont leaves _normalUnderline alone; setFont would keep the highlight's underline for
    // good.
    applyFont(lookFont);
    update();
}

// Derives the hover and disabled pictures from the normal one and replaces any set before, so
// setHoverPixmap and setDisabledPixmap must be called after it. A null picture clears the three
// and returns the label to showing text.
void ClickableQLabel::setPixmap(const QPixmap& picture)
{
    _normalPixmap = picture;
    const QIcon icon(picture);
    // The size is in layout units: a 32-pixel picture with a device pixel ratio of 2 gives 16.
    const QSize size = picture.deviceIndependentSize().toSize();
    _hoverPixmap = picture.isNull() ? QPixmap() : icon.pixmap(size, QIcon::Active);
    _disabledPixmap = picture.isNull() ? QPixmap() : icon.pixmap(size, QIcon::Disabled);
    pixmapsChanged();
}

void ClickableQLabel::setIcon(const QIcon& icon)
{
    const int extent = style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, this);
    const QSize size(extent, extent);
    _normalPixmap = icon.pixmap(size, QIcon::Normal, QIcon::Off);
    _hoverPixmap = icon.pixmap(size, QIcon::Active, QIcon::Off);
    _disabledPixmap = icon.pixmap(size, QIcon::Disabled, QIcon::Off);
    pixmapsChanged();
}

void ClickableQLabel::setHoverPixmap(const QPixmap& picture)
{
    _hoverPixmap = picture;
    // The size hint covers the pictures of the other states too, so a new one can change the
    // layout even when it is not on screen. A repaint is needed only when it is.
    updateGeometry();
    if (isHighlighted())
        update();
}

void ClickableQLabel::setDisabledPixmap(const QPixmap& picture)
{
    _disabledPixmap = picture;
    updateGeometry();
    if (!isEnabled())
        update();
}

void ClickableQLabel::pixmapsChanged()
{
    updateGeometry();
    refreshLook();
}

void ClickableQLabel::setEnabledAndRefresh(bool enabled)
{
    // The state changes first, because refreshLook reads isEnabled.
    QWidget::setEnabled(enabled);
    refreshLook();
}

void ClickableQLabel::setFont(const QFont& font)
{
    applyFont(font);
    _normalUnderline = font.underline();
}

void ClickableQLabel::applyFont(const QFont& font)
{
    QLabel::setFont(font);
}

void ClickableQLabel::setUnderlineWhenEnabled(bool underline)
{
    _underlineWhenEnabled = underline;
    if (!underline)
        return;
    QFont underlined = font();
    underlined.setUnderline(true);
    setFont(underlined);
}

void ClickableQLabel::setTextPalette(const QPalette& palette)
{
    QPalette copy = palette;
    for (int role = 0; role < QPalette::NColorRoles; ++role)
    {
        const auto colorRole = static_cast<QPalette::ColorRole>(role);
        // Inactive colours are made equal to the active ones, so the label looks the same when its
        // window loses the activation.
        copy.setBrush(QPalette::Inactive, colorRole, copy.brush(QPalette::Active, colorRole));
    }
    QLabel::setPalette(copy);
    // Remembered so that refreshLook can return to this colour after a highlight.
    _textColor = copy.color(QPalette::Active, QPalette::WindowText);
}

void ClickableQLabel::setMargin(int pixels)
{
    _baseMargin = pixels;
    // A label that can take the focus gets one more pixel for the focus frame: setMargin(3) gives
    // 3 without focus and 4 with it. The base value is stored without that pixel.
    QLabel::setMargin(focusPolicy() == Qt::NoFocus ? pixels : pixels + 1);
}

void ClickableQLabel::setFocusPolicy(Qt::FocusPolicy policy)
{
    QLabel::setFocusPolicy(policy);
    // The margin depends on the policy, so it is set again from the base value. Repeated changes
    // therefore do not add up.
    setMargin(_baseMargin);
}

// A null normal picture means the label shows text, whatever the other two hold. The disabled
// state is tested before the highlight.
QPixmap ClickableQLabel::currentPixmap() const
{
    if (_normalPixmap.isNull())
        return QPixmap();
    if (!isEnabled())
        return _disabledPixmap;
    if (isHighlighted())
        return _hoverPixmap;
    return _normalPixmap;
}

// Places the current picture inside the margins by the label's alignment. With width 100, margin 2
// and a centred picture 16 wide, x is (96 - 16) / 2 + 2 = 42. Alignments not tested here fall to
// the left or top edge.
QRect ClickableQLabel::pixmapRect() const
{
    const QSize size = currentPixmap().deviceIndependentSize().toSize();
    const int border = margin();
    const int width = this->width() - 2 * border;
    const int height = this->height() - 2 * border;
    const Qt::Alignment horizontal = alignment() & Qt::AlignHorizontal_Mask;
    const Qt::Alignment vertical = alignment() & Qt::AlignVertical_Mask;
    int x = 0;
    if (horizontal == Qt::AlignRight)
        x = width - size.width();
    else if (horizontal == Qt::AlignHCenter)
        x = (width - size.width()) / 2;
    int y = 0;
    if (vertical == Qt::AlignBottom)
        y = height - size.height();
    else if (vertical == Qt::AlignVCenter)
        y = (height - size.height()) / 2;
    return QRect(QPoint(x + border, y + border), size);
}

// Takes the largest width and height over the three states, so that hovering or disabling does not
// shift the layout. Sizes 16x16, 20x18 and 16x16 with margin 2 give 24x22.
QSize ClickableQLabel::pixmapSizeHint() const
{
    const QSize sizes[] = {_normalPixmap.deviceIndependentSize().toSize(),
                           _hoverPixmap.deviceIndependentSize().toSize(),
                           _disabledPixmap.deviceIndependentSize().toSize()};
    QSize largest(0, 0);
    for (const QSize& size : sizes)
        largest = largest.expandedTo(size);
    return largest + QSize(2 * margin(), 2 * margin());
}

QSize ClickableQLabel::sizeHint() const
{
    return _normalPixmap.isNull() ? QLabel::sizeHint() : pixmapSizeHint();
}

QSize ClickableQLabel::minimumSizeHint() const
{
    return _normalPixmap.isNull() ? QLabel::minimumSizeHint() : pixmapSizeHint();
}

// The focus frame is drawn for text labels too: setMargin keeps a pixel for it.
void ClickableQLabel::paintEvent(QPaintEvent* event)
{
    if (_normalPixmap.isNull())
        QLabel::paintEvent(event);
    // Created after QLabel has painted, because a widget can have only one active painter at a
    // time.
    QPainter painter(this);
    if (!_normalPixmap.isNull())
    {
        const QPixmap picture = currentPixmap();
        if (!picture.isNull())
            painter.drawPixmap(pixmapRect().topLeft(), picture);
    }
    if (!hasFocus())
        return;
    QStyleOptionFocusRect option;
    option.initFrom(this);
    option.rect = rect();
    option.backgroundColor = palette().color(QPalette::Window);
    style()->drawPrimitive(QStyle::PE_FrameFocusRect, &option, &painter, this);
}

void ClickableQLabel::enterEvent(QEnterEvent* event)
{
    MouseQLabel::enterEvent(event);
    _hovered = true;
    refreshLook();
}

void ClickableQLabel::leaveEvent(QEvent* event)
{
    MouseQLabel::leaveEvent(event);
    _hovered = false;
    refreshLook();
}

void ClickableQLabel::focusInEvent(QFocusEvent* event)
{
    MouseQLabel::focusInEvent(event);
    refreshLook();
}

void ClickableQLabel::focusOutEvent(QFocusEvent* event)
{
    MouseQLabel::focusOutEvent(event);
    refreshLook();
}

bool ClickableQLabel::event(QEvent* event)
{
    if (event->type() != QEvent::ApplicationPaletteChange)
        return MouseQLabel::event(event);
    // An empty palette removes the label's own colours, so the base handler and palette() below
    // see the application's new ones. The stored text colour is then put on top.
    QLabel::setPalette(QPalette());
    const bool handled = MouseQLabel::event(event);
    QPalette textPalette = palette();
    if (_textColor.isValid())
        textPalette.setColor(QPalette::Active, QPalette::WindowText, _textColor);
    setTextPalette(textPalette);
    return handled;
}

// --- CompactButton

namespace {

struct CompactButtonSizes
{
    QSize plain;
    QSize asDefault;
};

// Measured once: every compact button shares them.
const CompactButtonSizes& compactButtonSizes()
{
    // Creates a real button, so the first call needs a running QApplication and the GUI thread.
    static const CompactButtonSizes sizes = [] {
        QPushButton button;
        button.setIcon(QIcon());
        CompactButtonSizes measured;
        measured.plain = button.sizeHint();
        button.setDefault(true);
        measured.asDefault = button.sizeHint();
        return measured;
    }();
    return sizes;
}

} // namespace

CompactButton::CompactButton(const QString& text, QWidget* parent) : QPushButton(text, parent) {}

CompactButton::CompactButton(QWidget* parent, const char* name) : QPushButton(parent)
{
    setObjectNameIfGiven(this, name);
}

// The content's width is added to that of an empty button, and the height is the empty button's.
// With a 40-pixel text and an empty width of 30 the hint is 70 wide. An icon replaces the text in
// this sum.
QSize CompactButton::sizeHint() const
{
    const int width = icon().isNull() ? fontMetrics().horizontalAdvance(text()) : icon().actualSize(iconSize()).width();
    const CompactButtonSizes& sizes = compactButtonSizes();
    // An auto-default button can become the default when it gets the focus, so room for the
    // default look is reserved from the start.
    const QSize& empty = (isDefault() || autoDefault()) ? sizes.asDefault : sizes.plain;
    return QSize(width + empty.width(), empty.height());
}

// --- Scoped helpers

QWidgetUpdateLocker::QWidgetUpdateLocker(QWidget* widget) : _widget(widget)
{
    ESL_ASSERT(widget);
    widget->installEventFilter(this);
}

QWidgetUpdateLocker::~QWidgetUpdateLocker()
{
    if (!_widget)
        return;
    // The filter goes first, or it would swallow the repaint that follows. If no paint event was
    // held back, the rectangle is empty and nothing is repainted.
    _widget->removeEventFilter(this);
    if (!_rect.isEmpty())
        _widget->repaint(_rect);
}

bool QWidgetUpdateLocker::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != _widget || event->type() != QEvent::Paint)
        return QObject::eventFilter(watched, event);
    // Collects the area of the paint events held back; the union is the bounding rectangle, which
    // may cover more than the parts. Returning true keeps the event from the widget.
    _rect |= static_cast<QPaintEvent*>(event)->rect();
    return true;
}

PainterSaver::PainterSaver(QPainter* painter) : _painter(painter)
{
    _painter->save();
}

// Restores what the constructor saved, so nested savers must end in reverse order and the painter
// must outlive them, still active.
PainterSaver::~PainterSaver()
{
    _painter->restore();
}

SignalBlocker::SignalBlocker(QObject* object) : _object(object)
{
    _object->blockSignals(true);
}

SignalBlocker::~SignalBlocker()
{
    _object->blockSignals(false);
}

RawByteArray::RawByteArray(const char* data, int length)
{
    // The bytes are not copied: the caller's buffer must stay valid and unchanged while the array
    // refers to it.
    _array.setRawData(data, static_cast<qsizetype>(length));
}

RawByteArray::~RawByteArray()
{
    _array.detach();
    _array.clear();
}

// --- MenuFiller

MenuFiller::MenuFiller(QMenu* menu) : _menu(menu)
{
    ESL_ASSERT(menu);
}

void MenuFiller::addSeparator()
{
    // Only noted here; the next item or submenu inserts it. Several calls in a row give one
    // separator, and a call with nothing after it gives none.
    _separatorPending = true;
}

void MenuFiller::insertPendingSeparator()
{
    if (!_separatorPending)
        return;
    _menu->addSeparator();
    _separatorPending = false;
}

QAction* MenuFiller::addSubmenu(const QString& text, QMenu* submenu)
{
    insertPendingSeparator();
    // The action belongs to the submenu, so setting its text also changes the submenu's title.
    // addMenu does not take ownership of the submenu.
    QAction* action = _menu->addMenu(submenu);
    action->setText(text);
    return action;
}

QAction* MenuFiller::addItem(const QString& text, const QObject* receiver, const char* slot,
                             const QKeySequence& shortcut, const QIcon& picture)
{
    insertPendingSeparator();
    QAction* action = _menu->addAction(picture, text);
    action->setShortcut(shortcut);
    // A string-based connection: the slot must be written with SLOT(), and a wrong name shows up
    // at run time, not when compiling.
    if (receiver && slot)
        QObject::connect(action, SIGNAL(triggered()), receiver, slot);
    return action;
}

// --- ItemTextPrefixMatcher

ItemTextPrefixMatcher::ItemTextPrefixMatcher(const QString& pattern, int column) : pattern_(pattern), _column(column)
{
    // Every text starts with an empty string, so an empty pattern would match each item.
    ESL_ASSERT(!pattern_.isEmpty());
}

bool ItemTextPrefixMatcher::operator()(const QTreeWidgetItem* item) const
{
    return item && item->text(_column).startsWith(pattern_, Qt::CaseInsensitive);
}

// --- Free functions

QEvent::Type childInsertedEventType()
{
    // Registered on the first call and kept, because each registration returns a new number, and
    // posting and flushing must use the same one.
    static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

void setShown(QWidget* widget, bool shown)
{
    if (widget)
        widget->setVisible(shown);
}

// The whole text must be a decimal number in range: "12" gives 12, while "", "12a" and "0x10" give
// the default.
int toIntOr(const QString& text, int defaultValue)
{
    bool ok = false;
    const int value = text.toInt(&ok, 10);
    return ok ? value : defaultValue;
}

unsigned toUIntOr(const QString& text, unsigned defaultValue)
{
    bool ok = false;
    const unsigned value = text.toUInt(&ok, 10);
    return ok ? value : defaultValue;
}

QString signText(bool positive)
{
    return positive ? QStringLiteral("+") : QStringLiteral("-");
}

// One object serves all calls, so the next call changes the colour behind a reference returned
// earlier. Copy the value if it is to be kept.
QColor& globalColor(Qt::GlobalColor color)
{
    static QColor shared;
    shared = QColor(color);
    return shared;
}

void setTabOrderChain(const std::vector<QWidget*>& widgets)
{
    QWidget* previous = nullptr;
    for (QWidget* widget : widgets)
    {
        // A null entry does not break the chain: A, null, B links A to B.
        if (!widget)
            continue;
        if (previous)
            QWidget::setTabOrder(previous, widget);
        previous = widget;
    }
}

// Links the objects after first and returns the last widget linked, so the result can start the
// next call. A button group is no widget itself, so its buttons take its place. Other objects are
// skipped, and an empty list returns first.
QWidget* setTabOrderRecursive(QWidget* first, const QObjectList& objects)
{
    QWidget* previous = first;
    for (QObject* object : objects)
    {
        if (auto* group = qobject_cast<QButtonGroup*>(object))
        {
            QObjectList buttons;
            for (QAbstractButton* button : group->buttons())
                buttons.append(button);
            previous = setTabOrderRecursive(previous, buttons);
        }
        else if (auto* widget = qobject_cast<QWidget*>(object))
        {
            if (previous)
                QWidget::setTabOrder(previous, widget);
            previous = widget;
        }
    }
    return previous;
}

void flushChildInsertedEvents(QObject* object)
{
    // A null receiver would flush the events of every object.
    if (object)
        QCoreApplication::sendPostedEvents(object, childInsertedEventType());
}

void addLayoutItem(QLayout* layout, QLayoutItem* item)
{
    // Pending events of the parent are delivered before the item joins the layout. A layout
    // without a parent widget passes null, which the flush ignores.
    flushChildInsertedEvents(layout->parentWidget());
    layout->addItem(item);
}

void selectListViewItem(QTreeWidgetItem* item, QTreeWidgetItem* other)
{
    if (!item)
        return;
    QTreeWidget* tree = item->treeWidget();
    item->setSelected(true);
    if (!tree)
        return;
    tree->setCurrentItem(item);
    if (other)
        tree->scrollToItem(other);
    // Scrolled to last, so that the item itself is in view when the two do not fit together.
    tree->scrollToItem(item);
}

bool operator==(const QTreeWidgetItemIterator& left, const QTreeWidgetItemIterator& right)
{
    return *left == *right;
}

void setReadOnlyLook(QLineEdit* edit, bool readOnly)
{
    edit->setReadOnly(readOnly);
    if (!readOnly)
    {
        // An empty palette drops the colours set on the edit, not just the read-only background,
        // and the inherited ones apply again.
        edit->setPalette(QPalette());
        return;
    }
    QPalette look = edit->palette();
    const QBrush background = look.brush(QPalette::Disabled, QPalette::Window);
    // Covers the three colour groups, so the background stays the same when the window is inactive
    // or the edit is disabled.
    for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        look.setBrush(group, edit->backgroundRole(), background);
    edit->setPalette(look);
}

void setDisabledBackground(QWidget* widget, const QColor& color)
{
    QPalette look = widget->palette();
    look.setColor(QPalette::Disabled, QPalette::Window, color);
    widget->setPalette(look);
    for (QWidget* child : widget->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        setDisabledBackground(child, color);
}

void setEnabledKeepBackground(QWidget* widget, bool enabled)
{
    // The active window colour is written into the disabled group of the widget and its
    // descendants before disabling, so the background does not change with the state. Enabling
    // again leaves that colour in place.
    if (!enabled)
        setDisabledBackground(widget, QApplication::palette().color(QPalette::Active, QPalette::Window));
    widget->setEnabled(enabled);
}

bool hasVisibleChildWidgets(const QObject* object)
{
    for (const QObject* child : object->children())
    {
        const auto* widget = qobject_cast<const QWidget*>(child);
        // isHidden tells whether the child itself is hidden, so children that are invisible just
        // because their parent is hidden still count. Grandchildren are not looked at.
        if (widget && !widget->isHidden())
            return true;
    }
    return false;
}

QPoint fitMenuPosition(const QMenu* menu, const QPoint& point)
{
    const QScreen* screen = QGuiApplication::screenAt(point);
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return point;
    const qsizetype actions = menu->actions().size();
    // Raises the menu by an estimated height. With the screen's bottom at 1079 and 10 actions the
    // limit is 1079 - 270 = 809, so a point at y 900 moves to 809 and one at 500 stays. Separators
    // are actions too and count in full.
    const int lowest = screen->availableGeometry().bottom() - menu_action_height * static_cast<int>(actions);
    return QPoint(point.x(), std::min(point.y(), lowest));
}

QString escapeDoubleColons(const QString& text)
{
    QString escaped = text;
    // Replaces from left to right without overlap: "a::b" becomes "a--b" and ":::" becomes "--:".
    // The length stays the same.
    return escaped.replace(QStringLiteral("::"), QStringLiteral("--"));
}

void setLabelAnimation(QLabel* label, const QString& fileName)
{
    // The label is the parent and so deletes the movie; setMovie alone does not take ownership. An
    // unreadable file is only logged.
    auto* movie = new QMovie(fileName, QByteArray(), label);
    if (!movie->isValid())
        ESL_DEBUG_PRINT(1, "setLabelAnimation(): cannot read the animation %s\n", qPrintable(fileName));
    label->setMovie(movie);
    movie->start();
}

namespace {

// A cheap test on the text formats, so that the pixel search runs only in blocks that contain the
// link. The address must match exactly.
bool blockLinksTo(const QTextBlock& block, const QString& target)
{
    for (auto fragment = block.begin(); !fragment.atEnd(); ++fragment)
    {
        const QTextCharFormat format = fragment.fragment().charFormat();
        if (format.isAnchor() && format.anchorHref() == target)
            return true;
    }
    return false;
}

} // namespace

QPoint findAnchorPoint(QTextEdit* edit, const QString& target)
{
    QTextDocument* document = edit->document();
    QAbstractTextDocumentLayout* layout = document->documentLayout();
    // Block rectangles are in document coordinates, anchorAt takes viewport ones.
    const QPoint scrolled(edit->horizontalScrollBar()->value(), edit->verticalScrollBar()->value());
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next())
    {
        if (!blockLinksTo(block, target))
            continue;
        // Subtracting the scroll offset turns the block's rectangle into viewport coordinates: a
        // block at y 500 with the view scrolled by 450 is searched from y 50.
        const QRect area = layout->blockBoundingRect(block).toAlignedRect().translated(-scrolled);
        // The average line height moves the result below the link's line: a block 40 high with 2
        // lines adds 20, plus the drop of 2. The minimum of 1 avoids a division by zero.
        const int lines = std::max(1, block.layout() ? block.layout()->lineCount() : 1);
        for (int y = area.top(); y <= area.bottom(); y += anchor_search_step)
            for (int x = area.left(); x <= area.right(); x += anchor_search_step)
                if (edit->anchorAt(QPoint(x, y)) == target)
                    return QPoint(x, y + area.height() / lines + anchor_point_drop);
    }
    // Also the answer when the link is not found, so callers cannot tell that case from a real
    // point at the origin.
    return QPoint(0, 0);
}
