/*
 * Fills the edit from TextReceiver calls, which are ignored while takeFocus() is moving the focus;
 * Escape empties the edit regardless of that.
 */
#include "toolkit/editors/line_text_receiver.h"

#include <QScopedValueRollback>

#include "esl/esl_assert.h"

LineTextReceiver::LineTextReceiver(QWidget* parent) : ActionButtonsLineEdit(parent)
{
    const bool connected = bool(connect(this, &ActionButtonsLineEdit::escapePressed, this, &QLineEdit::clear));
    ESL_ASSERT(connected && "LineTextReceiver: connect signal \"escapePressed()\" to slot \"clear()\" failed");
}

void LineTextReceiver::takeFocus()
{
    // Focus handlers can run inside setFocus(), so calls they make see the flag; its former value
    // returns on leaving the scope.
    const QScopedValueRollback<bool> taking(takingFocus_, true);
    setFocus(Qt::OtherFocusReason);
}

void LineTextReceiver::clearText()
{
    if (!takingFocus_)
        clear();
}

void LineTextReceiver::appendText(const QString& text)
{
    if (!takingFocus_)
        setText(this->text() + text);
}

void LineTextReceiver::removeLastChar()
{
    if (takingFocus_)
        return;
    QString current = text();
    if (current.isEmpty())
        return;
    // A character outside the basic plane is two code units: take both.
    const bool pair =
        current.size() >= 2 && current.back().isLowSurrogate() && current.at(current.size() - 2).isHighSurrogate();
    // An "a" followed by an emoji is three units, so two go and "a" stays.
    current.chop(pair ? 2 : 1);
    setText(current);
}
