/*
 * Feeds a type-ahead buffer from the key presses of watched widgets. Keys that yield word
 * characters, and Backspace, go to the receiver and are consumed; other events travel on to the
 * widget. Two hooks tell a subclass that a key gave no text or that something broke the typing,
 * and the strict subclass answers both by emptying the receiver.
 */
#include "toolkit/editors/text_extractor.h"

#include <QKeyEvent>
#include <QRegularExpression>

namespace {

// Everything but word characters (letters, digits, marks, underscore) and the
// blank. Unicode properties keep letters such as "é" as word characters.
const QRegularExpression& characterFilter()
{
    static const QRegularExpression filter(QStringLiteral("[^\\w\\x{0020}]"),
                                           QRegularExpression::UseUnicodePropertiesOption);
    return filter;
}

} // namespace

TextExtractor::TextExtractor(QObject* watched, TextReceiver* receiver)
    : TextExtractor(QList<QObject*>{watched}, receiver)
{}

TextExtractor::TextExtractor(const QList<QObject*>& watched, TextReceiver* receiver) : receiver_(receiver)
{
    for (QObject* object : watched)
        object->installEventFilter(this);
}

bool TextExtractor::eventFilter(QObject*, QEvent* event)
{
    switch (event->type())
    {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::FocusOut:
    case QEvent::Drop: onInterruption(); return false;
    case QEvent::KeyPress: return keyPressed(static_cast<const QKeyEvent&>(*event));
    default: return false;
    }
}

bool TextExtractor::keyPressed(const QKeyEvent& event)
{
    switch (event.key())
    {
    // These keys do not count as unused, so holding Shift for a capital does not make a
    // StrictExtractor drop the word.
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Alt: return false;
    case Qt::Key_Backspace: receiver_->removeLastChar(); return true;
    // Escape is not consumed, so the widget can still react to it.
    case Qt::Key_Escape: receiver_->clearText(); return false;
    default: break;
    }
    if (event.modifiers() & (Qt::ControlModifier | Qt::AltModifier))
    {
        onUnusedKey();
        return false;
    }
    QString text = event.text();
    text.remove(characterFilter());
    // Return, for example, gives only a control character, which the filter removes.
    if (text.isEmpty())
    {
        onUnusedKey();
        return false;
    }
    receiver_->appendText(text);
    return true;
}

void StrictExtractor::onUnusedKey()
{
    receiver()->clearText();
}

void StrictExtractor::onInterruption()
{
    receiver()->clearText();
}
