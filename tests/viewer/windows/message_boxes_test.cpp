/*
 * Tests the message box functions in two ways. One test puts a recording presenter in place of the
 * real boxes and checks what reaches it. The others open the real modal box, which blocks the
 * caller in its own event loop; a single-shot timer started beforehand fires inside that loop,
 * inspects the box and closes it, and so lets the call return.
 */
#include "viewer/windows/message_boxes.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <functional>
#include <vector>

#include "viewer/translatable_string.h"

namespace {

class Recorder
{
public:
    Recorder()
    {
        // The lambda holds this, so the Recorder has to stay where it is until its destructor puts
        // the previous presenter back. answer is read at the time of each call, so a test can
        // change it between boxes.
        previous_ = Pemtor::setMessageBoxPresenter([this](const Pemtor::MessageBoxRequest& r) {
            requests.push_back(r);
            return answer;
        });
    }
    ~Recorder() { Pemtor::setMessageBoxPresenter(previous_); }

    std::vector<Pemtor::MessageBoxRequest> requests;
    int answer = 0;

private:
    Pemtor::MessageBoxPresenter previous_;
};

TEST(MessageBoxesTest, EveryBoxGoesThroughThePresenter)
{
    Recorder recorder;
    Pemtor::criticalMessage("bad");
    Pemtor::informationMessage("note");
    recorder.answer = 0;
    EXPECT_EQ(Pemtor::questionMessage("sure?", true), 0);
    ASSERT_EQ(recorder.requests.size(), 3u);
    EXPECT_EQ(recorder.requests[0].kind, Pemtor::MessageBoxKind::Critical);
    EXPECT_EQ(recorder.requests[0].text, "bad");
    EXPECT_EQ(recorder.requests[1].kind, Pemtor::MessageBoxKind::Information);
    EXPECT_EQ(recorder.requests[2].kind, Pemtor::MessageBoxKind::Question);
    EXPECT_TRUE(recorder.requests[2].defaultIsNo);
    for (const auto& request : recorder.requests)
        EXPECT_EQ(request.title, "Automatic recording");
}

// The real modal box, answered by a timer from inside its event loop.
int askAndAnswer(bool defaultIsNo, int key, QString* shownButtons, QString* defaultButton)
{
    QTimer::singleShot(0, [=] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->windowTitle(), "Automatic recording");
        // Appends to the caller's string, so the texts pile up over several calls; the caller
        // checks them after the first, when two buttons give two semicolons.
        for (QAbstractButton* button : box->buttons())
            *shownButtons += button->text() + ";";
        *defaultButton = box->defaultButton()->text();
        if (key == Qt::Key_Escape)
        {
            box->reject();
        }
        else
        {
            box->defaultButton()->click();
        }
    });
    return Pemtor::questionMessage("sure?", defaultIsNo);
}

TEST(MessageBoxesTest, QuestionBoxDefaultAndEscape)
{
    QString buttons;
    QString defaultButton;
    // Answers are numbered: 0 is Yes and 1 is No, so Return on a box whose default is No gives 1.
    EXPECT_EQ(askAndAnswer(true, Qt::Key_Return, &buttons, &defaultButton), 1);
    EXPECT_EQ(defaultButton, "&No");
    EXPECT_TRUE(buttons.contains("&Yes;") && buttons.contains("&No;") && buttons.count(';') == 2)
        << buttons.toStdString();
    EXPECT_EQ(askAndAnswer(false, Qt::Key_Return, &buttons, &defaultButton), 0);
    EXPECT_EQ(defaultButton, "&Yes");
    // Escape answers No, 1, even though Yes is the default here.
    EXPECT_EQ(askAndAnswer(false, Qt::Key_Escape, &buttons, &defaultButton), 1);
}

// Box texts carry names and numbers from the database and the peer: the real
// boxes show them as typed, never as markup, whose picture would make the
// text 3000 pixels high (the plain text wraps to a few lines).
TEST(MessageBoxesTest, RealBoxesShowTheirTextAsTyped)
{
    const QString text = "Phone <b>x</b><img src=\"/nonexistent/pixel.png\" width=\"3000\" height=\"3000\">\nnext";
    const std::function<void()> shows[] = {[&] { Pemtor::criticalMessage(text); },
                                           [&] { Pemtor::informationMessage(text); },
                                           [&] { Pemtor::questionMessage(text, true); }};
    for (const auto& show : shows)
    {
        bool found = false;
        QString shown;
        Qt::TextFormat format = Qt::AutoText;
        int height = 0;
        int lineHeight = 0;
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box)
                return;
            // Qt's own object name for the label that carries the box's text.
            if (const auto* label = box->findChild<QLabel*>("qt_msgbox_label"))
            {
                found = true;
                shown = label->text();
                format = label->textFormat();
                height = label->sizeHint().height();
                lineHeight = label->fontMetrics().height();
            }
            box->reject();
        });
        show();
        ASSERT_TRUE(found);
        EXPECT_EQ(shown, text);
        EXPECT_EQ(format, Qt::PlainText);
        EXPECT_LT(height, 20 * lineHeight);
    }
}

} // namespace
