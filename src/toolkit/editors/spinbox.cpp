#include "toolkit/editors/spinbox.h"

#include <QLineEdit>

#include "esl/esl_assert.h"
#include "toolkit/compat/qt3_compat.h"

SpinBox::SpinBox(int minValue, int maxValue, int step, QWidget* parent, const char* name) : QSpinBox(parent)
{
    compat::setObjectName(this, name);
    setRange(minValue, maxValue);
    setSingleStep(step);
    connectEditor();
}

SpinBox::SpinBox(QWidget* parent, const char* name) : QSpinBox(parent)
{
    compat::setObjectName(this, name);
    connectEditor();
}

void SpinBox::connectEditor()
{
    // The spin box's own tracking would report a typed value a second time;
    // this class reports every edit itself.
    setKeyboardTracking(false);
    const bool connected = bool(connect(lineEdit(), &QLineEdit::textChanged, this, &SpinBox::reportEditedText));
    ESL_ASSERT(connected && "SpinBox::SpinBox()");
}

void SpinBox::reportEditedText(const QString& txt)
{
    emit textChanged(txt);
    if (txt.isEmpty())
        return;
    QLineEdit* editor = lineEdit();
    const QString text = editor->text();
    const int cursor = editor->cursorPosition();
    const int selectionStart = editor->selectionStart();
    const int selectionLength = editor->selectionLength();
    {
        // Reading the text may rewrite it and would report the new value a
        // second time; the one report follows below.
        const QSignalBlocker quiet(this);
        interpretText();
    }
    if (editor->text() == text)
    {
        editor->setCursorPosition(cursor);
        if (selectionStart >= 0)
            editor->setSelection(selectionStart, selectionLength);
    }
    emit valueChanged(value());
}
