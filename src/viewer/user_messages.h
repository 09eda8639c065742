// How the viewer's core tells the user something or asks a yes/no question.
// The core knows nothing of windows: the windows install the presenter that
// shows the messages as message boxes. Until one is installed, a message is
// answered at once with its default button and written to standard error as
// its line (userMessageLine), so that a program without windows still tells.
#pragma once

#include <QByteArray>
#include <QString>
#include <functional>

namespace Pemtor {

enum class UserMessageKind
{
    Critical,
    Information,
    Question
};

struct UserMessage
{
    UserMessageKind kind;
    QString text;
    bool defaultIsNo; // questions only
};

// Shows the message and returns 0 when Yes was chosen, 1 otherwise.
using UserMessagePresenter = std::function<int(const UserMessage&)>;

// Installs the presenter for the messages from now on and returns the one it
// replaces; an empty presenter brings back the unseen default answers.
UserMessagePresenter setUserMessagePresenter(UserMessagePresenter presenter);
// The answer a user gets by pressing Return: Yes unless No is the default;
// a notice has no Yes.
int defaultAnswer(UserMessageKind kind, bool defaultIsNo);
// The message as one line of a log, without its end: the kind ("critical",
// "information" or "question"), a tab, and the text (UTF-8) with "\n" for
// each line break.
QByteArray userMessageLine(UserMessageKind kind, const QString& text);

void criticalMessage(const QString& text);
void informationMessage(const QString& text);
// 0 when the user chose Yes, 1 for No or Escape.
int questionMessage(const QString& text, bool defaultIsNo);

} // namespace Pemtor
