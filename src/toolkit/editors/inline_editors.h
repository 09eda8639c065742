// Short-lived editors laid over a cell or label by their owner: they close
// on Escape, on Return and when the focus leaves them, and delete themselves
// when they close.
#pragma once

#include <QComboBox>
#include <QFrame>
#include <QLineEdit>
#include <QMetaType>
#include <QPushButton>
#include <QString>

class QHBoxLayout;

// The owner's identifier of the edited property, handed back with the result.
struct PropID
{
    qint64 value = 0;

    friend bool operator==(const PropID& left, const PropID& right) { return left.value == right.value; }
};
Q_DECLARE_METATYPE(PropID)

class InlineComboBox : public QComboBox
{
    Q_OBJECT

public:
    explicit InlineComboBox(QWidget* parent, const char* name = nullptr);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
};

class ProxyEditor;
class ProxyButton;

// A line edit with a "..." button; the owner reads the text and the click
// from the two children directly.
class InlineButtonEditor : public QFrame
{
    Q_OBJECT

public:
    explicit InlineButtonEditor(QWidget* parent, const char* name = nullptr);
    ~InlineButtonEditor() override;

    ProxyEditor* lineEdit() const { return _lineEdit; }
    ProxyButton* button() const { return _button; }

    // While disabled, focus leaving the line edit or the button keeps the
    // editor open (as while the button's own dialog runs).
    void disableFocusClose() { _closeOnFocusOut = false; }
    void enableFocusClose() { _closeOnFocusOut = true; }
    bool closesOnFocusOut() const { return _closeOnFocusOut; }

    // Whether the focus went to the editor or one of its children.
    bool ownsFocusWidget() const;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    ProxyEditor* _lineEdit;
    ProxyButton* _button;
    QHBoxLayout* _layout;
    bool _closeOnFocusOut = true;
};

class ProxyEditor : public QLineEdit
{
    Q_OBJECT

public:
    explicit ProxyEditor(InlineButtonEditor* parent, const char* name);

protected:
    void focusOutEvent(QFocusEvent* event) override;
};

class ProxyButton : public QPushButton
{
    Q_OBJECT

public:
    ProxyButton(const QString& text, InlineButtonEditor* parent, const char* name);

protected:
    void focusOutEvent(QFocusEvent* event) override;
};

// Reports the text from its destructor, so that every way of closing it,
// Escape included, hands the text typed so far to the owner.
class InlineEditor : public QLineEdit
{
    Q_OBJECT

public:
    InlineEditor(const PropID& id, const QString& text, QWidget* parent, const char* name = nullptr);
    ~InlineEditor() override;

    // The signal below would hide QLineEdit's own.
    using QLineEdit::textChanged;

signals:
    void textChanged(PropID id, const QString& text);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    PropID _id;
};
