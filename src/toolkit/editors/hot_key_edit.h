// A line edit that records a key combination typed by the user as a hot key,
// instead of taking text.
#pragma once

#include <QChar>
#include <QKeySequence>
#include <QLineEdit>

class HotKeyEdit : public QLineEdit
{
    Q_OBJECT

public:
    explicit HotKeyEdit(QWidget* parent = nullptr, const char* name = nullptr);

    QKeySequence hotKey() const { return sequence_; }
    // Shows ks without touching the recorded keys.
    void setHotKey(const QKeySequence& ks);

    // Modifiers given to a key typed without any (Alt by default).
    int defaultModifiers() const { return defaultModifiers_; }
    void setDefaultModifiers(int modifiers) { defaultModifiers_ = modifiers; }
    // Modifier keys that do not count (Shift by default).
    int ignoredModifiers() const { return ignoredModifiers_; }
    void setIgnoredModifiers(int modifiers) { ignoredModifiers_ = modifiers; }

public slots:
    // Does nothing, so that connections cannot overwrite the shown hot key.
    virtual void setText(const QString& text);

public:
    virtual void cursorToEnd();

    QSize sizeHint() const override;

signals:
    void hotKeyChanged(const QKeySequence& sequence);
    void focusChanged(bool in);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    // The mouse can neither move the cursor, select nor open a menu.
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    static int modifierForKey(int key);
    static bool isValidKey(int key);
    int countedModifiers(int modifiers) const { return modifiers & ~ignoredModifiers_; }
    bool keyRecorded() const { return keyCode_ != 0 || charCode_ != QChar(); }
    void clearRecordedKey();
    void updateText();

    bool edited_ = false;
    int shownModifiers_ = 0;
    int heldModifiers_ = 0;
    int defaultModifiers_ = Qt::ALT;
    int ignoredModifiers_ = Qt::SHIFT;
    int keyCode_ = 0;
    QChar charCode_;
    QKeySequence sequence_;
};
