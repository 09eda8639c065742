/*
 * Turns key presses into a QKeySequence and shows it as text. Presses and releases maintain two
 * modifier sets: the held ones, and the shown ones, which outlast the release once a key is
 * recorded. updateText() builds the sequence from the shown modifiers and the recorded key, and
 * emits hotKeyChanged only if it differs. Ctrl down, K down, both up leaves Ctrl+K; K alone then
 * gives Alt+K with the default modifiers.
 */
#include "toolkit/editors/hot_key_edit.h"

#include <QFocusEvent>
#include <QKeyEvent>

#include "toolkit/compat/qt3_compat.h"

namespace {

// The widest text a hot key can show, for the size hint.
const char* const WIDEST_HOT_KEY = "Meta+Ctrl+Alt+Shift+ScrollLock";
constexpr int HINT_EXTRA_WIDTH = 4;

// These are the ways of leaving by keyboard, window switch or popup in which the modifier's
// release may go elsewhere, as with Alt+Tab; a half-typed combination would then stay on display.
bool dropsModifiersOnlyCombination(Qt::FocusReason reason)
{
    switch (reason)
    {
    case Qt::TabFocusReason:
    case Qt::BacktabFocusReason:
    case Qt::ShortcutFocusReason:
    case Qt::ActiveWindowFocusReason:
    case Qt::PopupFocusReason: return true;
    default: return false;
    }
}

} // namespace

HotKeyEdit::HotKeyEdit(QWidget* parent, const char* name) : QLineEdit(parent)
{
    compat::setObjectName(this, name);
    setAttribute(Qt::WA_KeyCompression, false);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setDefaultModifiers(Qt::ALT);
    setIgnoredModifiers(Qt::SHIFT);
    updateText();
}

void HotKeyEdit::setHotKey(const QKeySequence& ks)
{
    const bool changed = ks != sequence_;
    sequence_ = ks;
    // The class's own setText() does nothing, so the base version is called by name.
    QLineEdit::setText(sequence_.toString());
    if (changed)
        emit hotKeyChanged(sequence_);
}

void HotKeyEdit::cursorToEnd()
{
    end(false);
}

QSize HotKeyEdit::sizeHint() const
{
    return {fontMetrics().horizontalAdvance(QString::fromLatin1(WIDEST_HOT_KEY)) + HINT_EXTRA_WIDTH,
            QLineEdit::sizeHint().height()};
}

void HotKeyEdit::setText(const QString&) {}

void HotKeyEdit::keyPressEvent(QKeyEvent* event)
{
    const int key = event->key();
    if (!isValidKey(key) && event->text().isEmpty())
    {
        event->ignore();
        return;
    }
    if (key == Qt::Key_Backspace)
    {
        heldModifiers_ = 0;
        shownModifiers_ = 0;
        clearRecordedKey();
    }
    else
    {
        const int modifier = modifierForKey(key);
        const int counted = countedModifiers(modifier);
        // An ignored modifier such as Shift leaves the recorded combination untouched.
        if (modifier != 0 && counted == 0)
            return;
        if (counted != 0)
        {
            // A modifier pressed among others before any key extends the
            // combination; otherwise it starts a new one.
            if (!(heldModifiers_ != 0 && !keyRecorded()))
                clearRecordedKey();
        }
        else
        {
            keyCode_ = key;
            if (!event->text().isEmpty())
                charCode_ = event->text().at(0);
        }
        heldModifiers_ |= counted;
        shownModifiers_ = heldModifiers_;
        if (keyRecorded() && heldModifiers_ == 0)
            shownModifiers_ = defaultModifiers_;
    }
    edited_ = true;
    updateText();
}

void HotKeyEdit::keyReleaseEvent(QKeyEvent* event)
{
    if (!isValidKey(event->key()))
        return;
    heldModifiers_ &= ~(modifierForKey(event->key()) | ignoredModifiers_);
    // With a key recorded the shown modifiers stay; without one the display follows the keys still
    // down, so Ctrl+Alt becomes Alt when Ctrl is released and empty after that.
    if (!keyRecorded())
        shownModifiers_ = heldModifiers_;
    updateText();
}

void HotKeyEdit::focusInEvent(QFocusEvent* event)
{
    QLineEdit::focusInEvent(event);
    // The base class selects the text when focus comes by Tab; the selection is removed again
    // here.
    deselect();
    emit focusChanged(true);
}

void HotKeyEdit::focusOutEvent(QFocusEvent* event)
{
    if (dropsModifiersOnlyCombination(event->reason()) && !keyRecorded())
    {
        heldModifiers_ = 0;
        shownModifiers_ = 0;
        updateText();
    }
    QLineEdit::focusOutEvent(event);
    emit focusChanged(false);
}

void HotKeyEdit::mousePressEvent(QMouseEvent*) {}
void HotKeyEdit::mouseReleaseEvent(QMouseEvent*) {}
void HotKeyEdit::mouseMoveEvent(QMouseEvent*) {}
void HotKeyEdit::mouseDoubleClickEvent(QMouseEvent*) {}
void HotKeyEdit::contextMenuEvent(QContextMenuEvent*) {}

int HotKeyEdit::modifierForKey(int key)
{
    switch (key)
    {
    case Qt::Key_Shift: return Qt::SHIFT;
    case Qt::Key_Control: return Qt::CTRL;
    case Qt::Key_Meta: return Qt::META;
    case Qt::Key_Alt: return Qt::ALT;
    default: return 0;
    }
}

bool HotKeyEdit::isValidKey(int key)
{
    return key != 0 && key != Qt::Key_Tab && key != Qt::Key_Direction_L && key != Qt::Key_Direction_R &&
           key != Qt::Key_unknown;
}

void HotKeyEdit::clearRecordedKey()
{
    keyCode_ = 0;
    charCode_ = QChar();
}

void HotKeyEdit::updateText()
{
    const QKeySequence previous = sequence_;
    // Until the first accepted key press the sequence from setHotKey() stands. The character is
    // used only when the key event carried no code.
    if (edited_)
        sequence_ = QKeySequence(shownModifiers_ + (keyCode_ != 0 ? keyCode_ : int(charCode_.unicode())));
    QLineEdit::setText(sequence_.toString());
    if (sequence_ != previous)
        emit hotKeyChanged(sequence_);
}
