// The core's messages with no presenter installed, as in a program that
// links the core without the windows.
#include "viewer/user_messages.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Takes the windows' presenter away while alive.
class No_Presenter
{
public:
    // Setting a presenter returns the one it replaces; an empty one stands for none.
    No_Presenter() : previous_(Pemtor::setUserMessagePresenter({})) {}
    ~No_Presenter() { Pemtor::setUserMessagePresenter(previous_); }

private:
    Pemtor::UserMessagePresenter previous_;
};

TEST(UserMessagesTest, WithoutAPresenterEachMessageGoesToStandardErrorAndGetsTheDefaultAnswer)
{
    No_Presenter noPresenter;
    testing::internal::CaptureStderr();
    Pemtor::criticalMessage("Connection with QJ system lost.");
    Pemtor::informationMessage("Two lines\nof \xC3\xA4 note");
    // The flag picks the default: true answers 1, the No side, and false answers 0.
    const int noByDefault = Pemtor::questionMessage("Delete?", true);
    const int yesByDefault = Pemtor::questionMessage("Go on?", false);
    const std::string written = testing::internal::GetCapturedStderr();

    EXPECT_EQ(noByDefault, 1);
    EXPECT_EQ(yesByDefault, 0);
    // The line break inside the text is written as a backslash and an n, so each message stays on
    // one line; the UTF-8 bytes pass unchanged.
    EXPECT_EQ(written, "critical\tConnection with QJ system lost.\n"
                       "information\tTwo lines\\nof \xC3\xA4 note\n"
                       "question\tDelete?\n"
                       "question\tGo on?\n");
}

TEST(UserMessagesTest, APresenterTakesTheMessagesAndStandardErrorStaysQuiet)
{
    No_Presenter noPresenter;
    std::string shown;
    // Replaces the empty presenter; the destructor of noPresenter later puts the original one back
    // over this lambda.
    Pemtor::setUserMessagePresenter([&](const Pemtor::UserMessage& message) {
        shown += message.text.toStdString() + ";";
        return 0;
    });
    testing::internal::CaptureStderr();
    Pemtor::criticalMessage("bad");
    // The presenter's 0 is returned although the flag's default would be 1.
    EXPECT_EQ(Pemtor::questionMessage("sure?", true), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(shown, "bad;sure?;");
}

} // namespace
