/*
 * Carries notices and yes/no questions from the core to whatever presenter is installed, and falls
 * back to standard error and the default answer without one. The public message functions all go
 * through present(), which reads the one shared presenter at each message.
 */
#include "viewer/user_messages.h"

#include <cstdio>
#include <utility>

namespace Pemtor {

namespace {

UserMessagePresenter& currentPresenter()
{
    // Built empty on first use, so messages take the fallback path until a presenter is set.
    static UserMessagePresenter presenter;
    return presenter;
}

const char* kindName(UserMessageKind kind)
{
    switch (kind)
    {
    case UserMessageKind::Critical: return "critical";
    case UserMessageKind::Information: return "information";
    case UserMessageKind::Question: return "question";
    }
    return "unknown";
}

int present(UserMessageKind kind, const QString& text, bool defaultIsNo)
{
    const UserMessagePresenter& presenter = currentPresenter();
    if (presenter)
        return presenter(UserMessage{kind, text, defaultIsNo});
    const QByteArray line = userMessageLine(kind, text) + '\n';
    std::fwrite(line.constData(), 1, static_cast<size_t>(line.size()), stderr);
    return defaultAnswer(kind, defaultIsNo);
}

} // namespace

UserMessagePresenter setUserMessagePresenter(UserMessagePresenter presenter)
{
    return std::exchange(currentPresenter(), std::move(presenter));
}

int defaultAnswer(UserMessageKind kind, bool defaultIsNo)
{
    // A question gives 0 (Yes) with defaultIsNo false and 1 with it true; a notice gives 1 either
    // way.
    return kind == UserMessageKind::Question && !defaultIsNo ? 0 : 1;
}

QByteArray userMessageLine(UserMessageKind kind, const QString& text)
{
    // Escaping line breaks in a copy keeps one message on one line of the log.
    QString oneLine = text;
    oneLine.replace(QLatin1Char('\n'), QLatin1String("\\n"));
    return QByteArray(kindName(kind)) + '\t' + oneLine.toUtf8();
}

void criticalMessage(const QString& text)
{
    present(UserMessageKind::Critical, text, false);
}

void informationMessage(const QString& text)
{
    present(UserMessageKind::Information, text, false);
}

int questionMessage(const QString& text, bool defaultIsNo)
{
    return present(UserMessageKind::Question, text, defaultIsNo);
}

} // namespace Pemtor
