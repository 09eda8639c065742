/*
 * Makes labels that react like buttons or links. MouseQLabel turns mouse events and the space key
 * into signals carrying the label's lower left corner in global coordinates. ClickableQLabel adds
 * the look: hover, focus and enabling lead to refreshLook, which derives colour and underline from
 * the current state, while paintEvent picks one of three pictures. The normal text colour,
 * underline and margin are stored apart from what the widget currently shows, so a highlight can
 * be undone.
 */
#include "support/widgets/comp_labels.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QMovie>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFocusRect>

#include "esl/esl_debug_group.h"

// The group keeps the name it had before the label code had its own file, so
// existing log settings still reach it.
ESL_DEBUG_GROUP(comp_tools)

namespace {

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
    // QLabel lets links be clicked by default; switching that off leaves clicks to the signals of
    // this class.
    setTextInteractionFlags(Qt::NoTextInteraction);
}

MouseQLabel::MouseQLabel(const QString& text, QWidget* parent, const char* name, Qt::WindowFlags flags)
    : QLabel(text, parent, flags)
{
    setObjectNameIfGiven(this, name);
    setTextInteractionFlags(Qt::NoTextInteraction);
}

QPoint MouseQLabel::bottomLeftPoint() const
{
    // The last pixel row inside the label: at a height of 20, y is 19 before mapping.
    return mapToGlobal(QPoint(0, height() - 1));
}

void MouseQLabel::mousePressEvent(QMouseEvent* event)
{
    QLabel::mousePressEvent(event);
    // Accepted after the base call, so that this overrides what the base handler set; an ignored
    // press would travel on to the parent widget.
    if (event->button() == Qt::LeftButton || event->button() == Qt::RightButton)
        event->accept();
}

void MouseQLabel::mouseReleaseEvent(QMouseEvent* event)
{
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

void MouseQLabel::mouseDoubleClickEvent(QMouseEvent* event)
{
    QLabel::mouseDoubleClickEvent(event);
    event->accept();
    // Qt sends a release after each of the two presses, so a left double click also emits
    // leftButtonClicked twice, once before and once after this signal.
    emit doubleClicked(bottomLeftPoint());
}

void MouseQLabel::mouseMoveEvent(QMouseEvent* event)
{
    QLabel::mouseMoveEvent(event);
    // Carries the label's corner, not the pointer position. Without mouse tracking Qt sends moves
    // only while a button is held.
    emit moveEvent(bottomLeftPoint());
}

void MouseQLabel::keyReleaseEvent(QKeyEvent* event)
{
    // Space acts as a left click; other keys keep their usual handling.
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
    // This is the class's own setFont, which also records the font's underline as the normal one.
    setFont(QApplication::font());
    setPalette(QApplication::palette());
    // The margin without the focus pixel, from which setMargin and setFocusPolicy start again each
    // time.
    _baseMargin = margin();
}

bool ClickableQLabel::isHighlighted() const
{
    // A disabled label is never highlighted, wherever the pointer and the focus are.
    return isEnabled() && (_hovered || underMouse() || hasFocus());
}

// Works out the look from scratch. The colour is the link colour when highlighted, else the stored
// text colour, else the application's when none is stored.
void ClickableQLabel::refreshLook()
{
    const bool highlighted = isHighlighted();
    QColor color = _textColor;
    if (highlighted)
        color = palette().color(QPalette::Active, QPalette::Link);
    else if (!color.isValid())
        color = QApplication::palette().color(QPalette::Active, QPalette::WindowText);
    QPalette look = palette();
    // Active and inactive get the same colour, so the text does not change when the window loses
    // activation.
    look.setColor(QPalette::Active, QPalette::WindowText, color);
    look.setColor(QPalette::Inactive, QPalette::WindowText, color);
    // Only the widget's palette changes here; _textColor must keep the normal colour for when the
    // highlight ends.
    QLabel::setPalette(look);

    QFont lookFont = font();
    if (highlighted || (_underlineWhenEnabled && isEnabled()))
        lookFont.setUnderline(true);
    else
        lookFont.setUnderline(_normalUnderline);
    // Not setFont: that would record the highlight's underline as the normal one, and it would
    // stay after the pointer has left.
    applyFont(lookFont);
    update();
}

void ClickableQLabel::setPixmap(const QPixmap& picture)
{
    _normalPixmap = picture;
    const QIcon icon(picture);
    // Sizes are in device-independent pixels: a picture of 32 by 32 at a ratio of 2 counts as 16
    // by 16. QIcon derives the hover and disabled variants from the one picture.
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

// setPixmap and setIcon overwrite the hover and disabled pictures, so special ones must be set
// after them.
void ClickableQLabel::setHoverPixmap(const QPixmap& picture)
{
    _hoverPixmap = picture;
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
    QWidget::setEnabled(enabled);
    // Must follow the change, since isHighlighted reads the enabled state.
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
        // Inactive copies active for every role, so the label looks the same in a window that is
        // not active.
        copy.setBrush(QPalette::Inactive, colorRole, copy.brush(QPalette::Active, colorRole));
    }
    QLabel::setPalette(copy);
    // The colour refreshLook returns to when the highlight ends.
    _textColor = copy.color(QPalette::Active, QPalette::WindowText);
}

void ClickableQLabel::setMargin(int pixels)
{
    _baseMargin = pixels;
    // A label that can take focus gets one pixel more: 2 becomes 3. The base value is stored
    // without it, so repeated policy changes do not add up.
    QLabel::setMargin(focusPolicy() == Qt::NoFocus ? pixels : pixels + 1);
}

void ClickableQLabel::setFocusPolicy(Qt::FocusPolicy policy)
{
    QLabel::setFocusPolicy(policy);
    setMargin(_baseMargin);
}

QPixmap ClickableQLabel::currentPixmap() const
{
    if (_normalPixmap.isNull())
        return QPixmap();
    // Checked before the highlight. The picture returned may be null even when the normal one is
    // not, so paintEvent tests it again.
    if (!isEnabled())
        return _disabledPixmap;
    if (isHighlighted())
        return _hoverPixmap;
    return _normalPixmap;
}

QRect ClickableQLabel::pixmapRect() const
{
    const QSize size = currentPixmap().deviceIndependentSize().toSize();
    const int border = margin();
    const int width = this->width() - 2 * border;
    const int height = this->height() - 2 * border;
    // Alignments not handled below leave the picture at the left or top. Centred, a 16 pixel
    // picture in a label 100 wide with margin 2 gets (96 - 16) / 2 = 40, plus the margin 42.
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

QSize ClickableQLabel::pixmapSizeHint() const
{
    const QSize sizes[] = {_normalPixmap.deviceIndependentSize().toSize(),
                           _hoverPixmap.deviceIndependentSize().toSize(),
                           _disabledPixmap.deviceIndependentSize().toSize()};
    // Room for the largest of the three in each direction, so that changing pictures on hover
    // needs no new layout: 16 by 16 and 20 by 12 give 20 by 16.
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
    // Runs before the painter below is created, because QLabel opens its own and a widget allows
    // only one active painter at a time.
    if (_normalPixmap.isNull())
        QLabel::paintEvent(event);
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
    // Set before refreshLook, which reads it through isHighlighted.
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
    // A palette set on the label hides the application's; dropping it lets palette() below return
    // the new colours.
    QLabel::setPalette(QPalette());
    const bool handled = MouseQLabel::event(event);
    QPalette textPalette = palette();
    // The stored colour goes back in first, because setTextPalette takes _textColor from the
    // palette it is given.
    if (_textColor.isValid())
        textPalette.setColor(QPalette::Active, QPalette::WindowText, _textColor);
    setTextPalette(textPalette);
    return handled;
}

void setLabelAnimation(QLabel* label, const QString& fileName)
{
    // The label is the movie's parent and deletes it; setMovie alone does not take ownership. An
    // unreadable file is only logged, and the movie is still set.
    auto* movie = new QMovie(fileName, QByteArray(), label);
    if (!movie->isValid())
        ESL_DEBUG_PRINT(1, "setLabelAnimation(): cannot read the animation %s\n", qPrintable(fileName));
    label->setMovie(movie);
    movie->start();
}
