/*
 * Checks an extractor that takes typed characters away from the widgets it watches and applies
 * them to a text receiver. Letters, digits, blanks and Backspace go to the receiver and not to the
 * widget; other keys pass through. The strict kind also treats most other keys, a click or a loss
 * of focus as an interruption and clears the text. The last tests cover the receiver that is a
 * widget itself and may take the focus from the watched field.
 */
#include "toolkit/editors/line_text_receiver.h"
#include "toolkit/editors/text_extractor.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTest>

#include <memory>

namespace {

class FakeReceiver : public TextReceiver
{
public:
    QString text;
    void clearText() override { text.clear(); }
    void appendText(const QString& more) override { text += more; }
    // Chopping an empty string leaves it empty.
    void removeLastChar() override { text.chop(1); }
};

// Records the keys that reach it.
class KeyRecorder : public QWidget
{
public:
    QList<int> keys;

protected:
    void keyPressEvent(QKeyEvent* event) override { keys.append(event->key()); }
};

// Building the event by hand sets key, modifiers and text independently, as for Ctrl+A, whose text
// is a control character. The event is handled before the call returns.
void press(QWidget* widget, int key, Qt::KeyboardModifiers modifiers, const QString& text)
{
    QKeyEvent event(QEvent::KeyPress, key, modifiers, text);
    QApplication::sendEvent(widget, &event);
}

TEST(TextExtractorTest, KeysReachTheReceiverAsWordCharacters)
{
    struct Case
    {
        const char* name;
        int key;
        Qt::KeyboardModifiers modifiers;
        QString text;
        QString expected; // after "xy", for both extractors unless strict differs
        QString expectedStrict;
        bool reachesWidget;
    };
    const QString start = QStringLiteral("xy");
    // Ctrl+A and Alt+b bring a text too, but the modifier keeps them from counting as characters,
    // whereas Shift with A does count. Shift pressed alone does not interrupt the strict kind, or
    // no capital could be typed in the middle of a word. Escape clears the text for both kinds and
    // still reaches the widget.
    const Case cases[] = {
        {"A", Qt::Key_A, Qt::ShiftModifier, QStringLiteral("A"), QStringLiteral("xyA"), QStringLiteral("xyA"), false},
        {"b", Qt::Key_B, Qt::NoModifier, QStringLiteral("b"), QStringLiteral("xyb"), QStringLiteral("xyb"), false},
        {"blank", Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "), QStringLiteral("xy "), QStringLiteral("xy "),
         false},
        {"3", Qt::Key_3, Qt::NoModifier, QStringLiteral("3"), QStringLiteral("xy3"), QStringLiteral("xy3"), false},
        {"!", Qt::Key_Exclam, Qt::ShiftModifier, QStringLiteral("!"), start, QString(), true},
        {"Ctrl+A", Qt::Key_A, Qt::ControlModifier, QStringLiteral("\x01"), start, QString(), true},
        {"Alt+b", Qt::Key_B, Qt::AltModifier, QStringLiteral("b"), start, QString(), true},
        {"Backspace", Qt::Key_Backspace, Qt::NoModifier, QStringLiteral("\b"), QStringLiteral("x"), QStringLiteral("x"),
         false},
        {"Escape", Qt::Key_Escape, Qt::NoModifier, QStringLiteral("\x1b"), QString(), QString(), true},
        {"e acute", Qt::Key_Eacute, Qt::NoModifier, QStringLiteral("\u00e9"), QStringLiteral("xy\u00e9"),
         QStringLiteral("xy\u00e9"), false},
        {"Shift", Qt::Key_Shift, Qt::ShiftModifier, QString(), start, start, true},
        {"F2", Qt::Key_F2, Qt::NoModifier, QString(), start, QString(), true},
    };
    for (const bool strict : {false, true})
    {
        for (const Case& c : cases)
        {
            SCOPED_TRACE(std::string(c.name) + (strict ? " strict" : " plain"));
            KeyRecorder widget;
            FakeReceiver receiver;
            receiver.text = start;
            // Declared after the widget and the receiver, the extractor is destroyed before the
            // two objects it works with.
            const std::unique_ptr<TextExtractor> extractor = strict
                                                                 ? std::make_unique<StrictExtractor>(&widget, &receiver)
                                                                 : std::make_unique<TextExtractor>(&widget, &receiver);

            press(&widget, c.key, c.modifiers, c.text);

            EXPECT_EQ(receiver.text, strict ? c.expectedStrict : c.expected);
            // A key goes either to the receiver or to the widget, so a taken key must be missing
            // here.
            EXPECT_EQ(widget.keys, c.reachesWidget ? QList<int>{c.key} : QList<int>{});
        }
    }
}

TEST(TextExtractorTest, ClicksInterruptOnlyAStrictExtractor)
{
    for (const bool strict : {false, true})
    {
        SCOPED_TRACE(strict ? "strict" : "plain");
        KeyRecorder first;
        KeyRecorder second;
        FakeReceiver receiver;
        // Both widgets feed the same receiver, so a click on the second can interrupt a word begun
        // in the first.
        const QList<QObject*> watched{&first, &second};
        const std::unique_ptr<TextExtractor> extractor = strict ? std::make_unique<StrictExtractor>(watched, &receiver)
                                                                : std::make_unique<TextExtractor>(watched, &receiver);
        press(&first, Qt::Key_Q, Qt::NoModifier, QStringLiteral("q"));
        ASSERT_EQ(receiver.text, QStringLiteral("q"));

        QTest::mouseClick(&second, Qt::LeftButton);

        EXPECT_EQ(receiver.text, strict ? QString() : QStringLiteral("q"));
    }
}

TEST(LineTextReceiverTest, CollectsEditsAndClearsOnItsOwnEscape)
{
    LineTextReceiver receiver;
    receiver.appendText(QStringLiteral("ab"));
    // This character lies outside the 16-bit range and takes two QChars. One removal must drop
    // both, or half a character would be left behind.
    receiver.appendText(QStringLiteral("\U0001F600"));
    receiver.removeLastChar();
    EXPECT_EQ(receiver.text(), QStringLiteral("ab"));
    receiver.removeLastChar();
    receiver.removeLastChar();
    // The text is already empty after the two removals before this one, and another must do no
    // harm.
    receiver.removeLastChar();
    EXPECT_EQ(receiver.text(), QString());

    receiver.setText(QStringLiteral("abc"));
    // The key goes straight to the receiver with no extractor involved, so the clearing is its own
    // work.
    QTest::keyClick(&receiver, Qt::Key_Escape);
    EXPECT_EQ(receiver.text(), QString());
}

// The focus leaving the watched field on the way to the receiver must not
// clear it; leaving for another widget does.
TEST(LineTextReceiverTest, TakingTheFocusKeepsTheText)
{
    QWidget window;
    auto* field = new QLineEdit(&window);
    auto* other = new QLineEdit(&window);
    auto* receiver = new LineTextReceiver(&window);
    window.show();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    // Being a local declared after the window, the extractor is gone before the window deletes the
    // field and the receiver.
    StrictExtractor extractor(field, receiver);
    field->setFocus(Qt::OtherFocusReason);
    QTest::keyClicks(field, QStringLiteral("ab"));
    ASSERT_EQ(receiver->text(), QStringLiteral("ab"));
    // The typed letters were taken on the way, so the field itself stays empty.
    EXPECT_EQ(field->text(), QString());

    receiver->takeFocus();
    EXPECT_TRUE(receiver->hasFocus());
    EXPECT_EQ(receiver->text(), QStringLiteral("ab"));

    // The field needs the focus again so that it can lose it, this time to a widget that is not
    // the receiver.
    field->setFocus(Qt::OtherFocusReason);
    other->setFocus(Qt::OtherFocusReason);
    EXPECT_EQ(receiver->text(), QString());
}

} // namespace
