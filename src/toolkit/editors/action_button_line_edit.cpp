/*
 * Lays two image buttons over the ends of a line edit and keeps text out from under them by
 * widening the text margins. Text changes go through updateButton, which applies the button's
 * mode; focus changes go through applyFocusRule, which acts only on SHOWN_WHEN_IDLE. When
 * visibility may have changed, both end in refreshSide, which sets the margin first and then gives
 * the button exactly that strip. The margins found at construction are kept and come back while a
 * button is hidden.
 */
#include "toolkit/editors/action_button_line_edit.h"

#include <QKeyEvent>
#include <QPainter>

#include "esl/esl_assert.h"

namespace {

// Room between a button's pixmap and the text.
constexpr int BUTTON_PADDING = 2;

} // namespace

ActionButton::ActionButton(QWidget* parent) : QAbstractButton(parent)
{
    // Taking the focus on a click would send the edit a focus-out event and so change a button
    // that is shown only when idle.
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::ArrowCursor);
}

QPixmap ActionButton::pixmap() const
{
    return icon_.pixmap(pixmapSize_, QIcon::Normal, QIcon::Off);
}

void ActionButton::setPixmap(const QPixmap& pixmap)
{
    icon_ = QIcon(pixmap);
    pixmapSize_ = pixmap.size();
    update();
}

void ActionButton::paintEvent(QPaintEvent*)
{
    const QIcon::Mode iconMode = isEnabled() ? QIcon::Normal : QIcon::Disabled;
    QRect target(QPoint(0, 0), pixmapSize_);
    // With a 16-pixel pixmap in an 18-pixel strip the centre is 17 / 2 = 8, so the image covers
    // pixels 1 to 16 and leaves one free on either side.
    target.moveCenter(QPoint((width() - 1) / 2, (height() - 1) / 2));
    QPainter painter(this);
    painter.drawPixmap(target, icon_.pixmap(pixmapSize_, iconMode, QIcon::Off));
}

ActionButtonsLineEdit::ActionButtonsLineEdit(QWidget* parent)
    : QLineEdit(parent), right_(new ActionButton(this)), left_(new ActionButton(this)), savedMargins_(textMargins())
{
    bool connected = bool(connect(this, &QLineEdit::textChanged, this, &ActionButtonsLineEdit::checkButtonsAction));
    ESL_ASSERT(connected && "ActionButtonsLineEdit: textChanged");
    connected = bool(connect(right_, &QAbstractButton::clicked, this, &ActionButtonsLineEdit::rightButtonClicked));
    ESL_ASSERT(connected && "ActionButtonsLineEdit: right button");
    connected = bool(connect(left_, &QAbstractButton::clicked, this, &ActionButtonsLineEdit::leftButtonClicked));
    ESL_ASSERT(connected && "ActionButtonsLineEdit: left button");
    // A new child widget covers 100 x 30 pixels until placed.
    placeButton(RIGHT);
    placeButton(LEFT);
}

void ActionButtonsLineEdit::setLeftPixmap(const QPixmap& pixmap)
{
    left_->setPixmap(pixmap);
    refreshSide(LEFT, false);
}

void ActionButtonsLineEdit::setRightPixmap(const QPixmap& pixmap)
{
    right_->setPixmap(pixmap);
    refreshSide(RIGHT, false);
}

void ActionButtonsLineEdit::setLeftMode(int mode)
{
    left_->setMode(mode);
    updateButton(left_, text());
}

void ActionButtonsLineEdit::setRightMode(int mode)
{
    right_->setMode(mode);
    updateButton(right_, text());
}

void ActionButtonsLineEdit::checkButtonsAction(const QString& text)
{
    updateButton(right_, text);
    updateButton(left_, text);
}

void ActionButtonsLineEdit::updateButton(ActionButton* button, const QString& text)
{
    switch (button->mode())
    {
    case ActionButton::VISIBLE_WITH_TEXT:
        button->setVisible(!text.isEmpty());
        // isHidden() tells whether the button itself was hidden, so the margin is right even
        // before the edit is on screen, when isVisible() would be false for both states.
        refreshSide(sideOf(button), button->isHidden());
        break;
    case ActionButton::ENABLED_WITH_TEXT: button->setEnabled(!text.isEmpty()); break;
    default:
        if (isVisible())
            applyFocusRule(button, !hasFocus());
        break;
    }
}

void ActionButtonsLineEdit::applyFocusRule(ActionButton* button, bool focusOut)
{
    if (button->mode() != ActionButton::SHOWN_WHEN_IDLE)
        return;
    button->setVisible(focusOut && text().isEmpty());
    refreshSide(sideOf(button), button->isHidden());
}

void ActionButtonsLineEdit::focusInEvent(QFocusEvent* event)
{
    QLineEdit::focusInEvent(event);
    applyFocusRule(right_, false);
    applyFocusRule(left_, false);
}

void ActionButtonsLineEdit::focusOutEvent(QFocusEvent* event)
{
    QLineEdit::focusOutEvent(event);
    applyFocusRule(right_, true);
    applyFocusRule(left_, true);
}

void ActionButtonsLineEdit::keyPressEvent(QKeyEvent* event)
{
    // The signals go out before the base class handles the key, which it still does, so a directly
    // connected slot runs ahead of the normal editing.
    if (event->key() == Qt::Key_Escape)
        emit escapePressed();
    else if (event->key() == Qt::Key_Down)
        emit downKeyPressed();
    QLineEdit::keyPressEvent(event);
}

void ActionButtonsLineEdit::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeButton(RIGHT);
    placeButton(LEFT);
}

void ActionButtonsLineEdit::refreshSide(Side side, bool hidden)
{
    QMargins margins = textMargins();
    if (side == LEFT)
        margins.setLeft(hidden ? savedMargins_.left() : left_->pixmap().width() + BUTTON_PADDING);
    else
        margins.setRight(hidden ? savedMargins_.right() : right_->pixmap().width() + BUTTON_PADDING);
    setTextMargins(margins);
    placeButton(side);
    update();
}

void ActionButtonsLineEdit::placeButton(Side side)
{
    // A side without a margin gives its button zero width. With a width of 200 and a right margin
    // of 18 the right button starts at 182.
    const QMargins margins = textMargins();
    if (side == LEFT)
        left_->setGeometry(0, 0, margins.left(), height());
    else
        right_->setGeometry(width() - margins.right(), 0, margins.right(), height());
}
