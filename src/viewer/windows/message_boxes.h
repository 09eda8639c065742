// The modal message boxes through which the viewer shows its texts: the
// windows' own, and the core's messages (viewer/user_messages.h), whose
// presenter these boxes are. All of them go through one replaceable
// presenter, so tests and tools can see the boxes without a user to close
// them. With no presenter installed and the environment variable
// PEMTOR_MESSAGE_LOG naming a file, each box is appended to that file as one
// line (kind, a tab, the text with "\n" for line breaks) and answered at once
// with its default button instead of being shown.
#pragma once

#include <QString>
#include <functional>

#include "viewer/user_messages.h"

class QWidget;

namespace Pemtor {

using MessageBoxKind = UserMessageKind;

struct MessageBoxRequest
{
    MessageBoxKind kind;
    QString title;
    QString text;
    bool defaultIsNo; // questions only
    QWidget* parent;  // may be null
};

// Shows the box and returns 0 when Yes was chosen, 1 otherwise.
using MessageBoxPresenter = std::function<int(const MessageBoxRequest&)>;

// Installs the presenter for the boxes shown from now on and returns the one
// it replaces; an empty presenter brings back the modal Qt boxes.
MessageBoxPresenter setMessageBoxPresenter(MessageBoxPresenter presenter);
// The modal Qt box of the request, the presenter used by default.
int showModalMessageBox(const MessageBoxRequest& request);
// Appends the request's line to the file and answers with the default button;
// a file that cannot be written only loses the line.
int appendMessageBoxLine(const QString& fileName, const MessageBoxRequest& request);

// A window's boxes, shown over it. The forms without a parent are the core's
// (viewer/user_messages.h), which end up here with a null parent.
void criticalMessage(const QString& text, QWidget* parent);
void informationMessage(const QString& text, QWidget* parent);
// 0 when the user chose Yes, 1 for No or Escape.
int questionMessage(const QString& text, bool defaultIsNo, QWidget* parent);

} // namespace Pemtor
