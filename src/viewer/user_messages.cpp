#include "viewer/user_messages.h"

#include <utility>

namespace Pemtor {

namespace {

UserMessagePresenter& currentPresenter()
{
    static UserMessagePresenter presenter;
    return presenter;
}

int present(UserMessageKind kind, const QString& text, bool defaultIsNo)
{
    const UserMessagePresenter& presenter = currentPresenter();
    if (presenter)
        return presenter(UserMessage{kind, text, defaultIsNo});
    return defaultAnswer(kind, defaultIsNo);
}

} // namespace

UserMessagePresenter setUserMessagePresenter(UserMessagePresenter presenter)
{
    return std::exchange(currentPresenter(), std::move(presenter));
}

int defaultAnswer(UserMessageKind kind, bool defaultIsNo)
{
    return kind == UserMessageKind::Question && !defaultIsNo ? 0 : 1;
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
