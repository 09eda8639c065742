// Type-ahead: extractors watch key presses on widgets and pass the typed word
// characters to a text receiver.
#pragma once

#include <QList>
#include <QObject>
#include <QString>

class QKeyEvent;

class TextReceiver
{
public:
    virtual ~TextReceiver() = default;
    virtual void clearText() = 0;
    virtual void appendText(const QString& text) = 0;
    virtual void removeLastChar() = 0;
};

// Has no Qt parent: its owner deletes it. The receiver is not owned and must
// outlive it.
class TextExtractor : private QObject
{
public:
    TextExtractor(QObject* watched, TextReceiver* receiver);
    TextExtractor(const QList<QObject*>& watched, TextReceiver* receiver);

    // A key that gave no word character went by.
    virtual void onUnusedKey() {}
    // A click, a drop or the focus leaving broke the typing.
    virtual void onInterruption() {}

protected:
    TextReceiver* receiver() const { return receiver_; }

private:
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool keyPressed(const QKeyEvent& event);

    TextReceiver* receiver_;
};

// Empties the receiver whenever the typing is interrupted or a key gives no
// word character.
class StrictExtractor : public TextExtractor
{
public:
    using TextExtractor::TextExtractor;

    void onUnusedKey() override;
    void onInterruption() override;
};
