#include "toolkit/editors/inline_editors.h"

#include <QApplication>
#include <QFocusEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QTimer>

#include "esl/esl_assert.h"
#include "toolkit/compat/qt3_compat.h"

namespace {

// Frameless, deleted when closed, shown at once unless told otherwise.
void setEditorFlags(QWidget* editor)
{
    editor->setWindowFlags(editor->windowFlags() | Qt::FramelessWindowHint);
    compat::setDestructiveClose(editor);
}

bool isClosingKey(const QKeyEvent* event)
{
    return event->key() == Qt::Key_Escape || event->key() == Qt::Key_Return;
}

// The child's focus went elsewhere: the editor closes unless that was a
// move inside the editor or focus closing is off.
void closeUnlessFocusStays(InlineButtonEditor* editor)
{
    if (editor->closesOnFocusOut() && !editor->ownsFocusWidget())
        editor->close();
}

} // namespace

// --- InlineComboBox

InlineComboBox::InlineComboBox(QWidget* parent, const char* name) : QComboBox(parent)
{
    compat::setObjectName(this, name);
    setEditorFlags(this);
    show();
}

void InlineComboBox::keyPressEvent(QKeyEvent* event)
{
    event->accept();
    if (isClosingKey(event))
        close();
    else
        QComboBox::keyPressEvent(event);
}

void InlineComboBox::focusOutEvent(QFocusEvent* event)
{
    // The combo box's own list takes the focus while it is open.
    if (event->reason() != Qt::PopupFocusReason)
        close();
}

// --- InlineButtonEditor

InlineButtonEditor::InlineButtonEditor(QWidget* parent, const char* name) : QFrame(parent)
{
    compat::setObjectName(this, name);
    setEditorFlags(this);
    _layout = new QHBoxLayout(this);
    _layout->setContentsMargins(0, 0, 0, 0);
    _layout->setSpacing(0);

    _lineEdit = new ProxyEditor(this, "inline button editor lineedit");
    QSizePolicy policy(QSizePolicy::Minimum, QSizePolicy::Fixed);
    policy.setHorizontalStretch(1);
    policy.setHeightForWidth(_lineEdit->sizePolicy().hasHeightForWidth());
    _lineEdit->setSizePolicy(policy);
    _layout->addWidget(_lineEdit);

    _button = new ProxyButton(tr("..."), this, "inline button editor pushbutton");
    _layout->addWidget(_button);

    setFocusProxy(_lineEdit);
    QTimer::singleShot(0, _lineEdit, qOverload<>(&QWidget::setFocus));
    QTimer::singleShot(10, this, &QWidget::show);
}

InlineButtonEditor::~InlineButtonEditor()
{
    // QWidget's destructor would take the focus from our child when this is
    // no longer an InlineButtonEditor to the child's focus-out handler: take
    // it while we still are one, and without closing, as we are going anyway.
    _closeOnFocusOut = false;
    QWidget* focus = QApplication::focusWidget();
    if (focus && focus != this && isAncestorOf(focus))
        focus->clearFocus();
}

bool InlineButtonEditor::ownsFocusWidget() const
{
    const QWidget* focus = QApplication::focusWidget();
    return focus && (focus == this || focus == _lineEdit || focus == _button);
}

void InlineButtonEditor::keyPressEvent(QKeyEvent* event)
{
    event->accept();
    if (isClosingKey(event))
        close();
}

void InlineButtonEditor::focusOutEvent(QFocusEvent*)
{
    if (!ownsFocusWidget())
        close();
}

ProxyEditor::ProxyEditor(InlineButtonEditor* parent, const char* name) : QLineEdit(parent)
{
    compat::setObjectName(this, name);
}

void ProxyEditor::focusOutEvent(QFocusEvent*)
{
    closeUnlessFocusStays(static_cast<InlineButtonEditor*>(parentWidget()));
}

ProxyButton::ProxyButton(const QString& text, InlineButtonEditor* parent, const char* name) : QPushButton(text, parent)
{
    compat::setObjectName(this, name);
}

void ProxyButton::focusOutEvent(QFocusEvent*)
{
    closeUnlessFocusStays(static_cast<InlineButtonEditor*>(parentWidget()));
}

// --- InlineEditor

InlineEditor::InlineEditor(const PropID& id, const QString& text, QWidget* parent, const char* name)
    : QLineEdit(parent), _id(id)
{
    compat::setObjectName(this, name);
    setText(text);
    setEditorFlags(this);
    show();
}

InlineEditor::~InlineEditor()
{
    emit textChanged(_id, text());
}

void InlineEditor::keyPressEvent(QKeyEvent* event)
{
    event->accept();
    if (isClosingKey(event))
        close();
    else
        QLineEdit::keyPressEvent(event);
}

void InlineEditor::focusOutEvent(QFocusEvent*)
{
    close();
}
