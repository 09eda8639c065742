/*
 * Turns every notice and question into one request and passes it through present(), which picks
 * who answers. The core's messages arrive by the presenter registered during static
 * initialisation, the windows' own by the three message functions at the end. An answer is an int
 * throughout, 0 for Yes and 1 for anything else.
 */
#include "viewer/windows/message_boxes.h"

#include <QFile>
#include <QMessageBox>
#include <QPushButton>
#include <cstdlib>
#include <utility>

#include "viewer/translatable_string.h"

namespace Pemtor {

namespace {

MessageBoxPresenter& currentPresenter()
{
    // Built at the first call, so it exists even when another static initialiser asks for a box
    // before main().
    static MessageBoxPresenter presenter;
    return presenter;
}

const char* const messageLogVariable = "PEMTOR_MESSAGE_LOG";

// Order decides here: an installed presenter wins over the log variable, and the log variable over
// the modal box. An unset and an empty variable count the same.
int present(MessageBoxKind kind, const QString& text, bool defaultIsNo, QWidget* parent)
{
    const MessageBoxRequest request{kind, translate(tsProductCaption), text, defaultIsNo, parent};
    const MessageBoxPresenter& presenter = currentPresenter();
    if (presenter)
        return presenter(request);
    const char* messageLog = std::getenv(messageLogVariable);
    if (messageLog && *messageLog)
        return appendMessageBoxLine(QFile::decodeName(messageLog), request);
    return showModalMessageBox(request);
}

// The core's messages have no parent window. Installed before main() runs,
// since the core may ask before any window exists; CMakeLists.txt puts this
// file into every program that links the windows.
const bool coreMessagesShownHere = [] {
    setUserMessagePresenter(
        [](const UserMessage& message) { return present(message.kind, message.text, message.defaultIsNo, nullptr); });
    return true;
}();

// The texts carry names and numbers from the database and the peer, and file
// names: a box shows them as typed, never as markup.
void showTextAsTyped(QMessageBox& box)
{
    box.setTextFormat(Qt::PlainText);
}

int showNotice(QMessageBox::Icon icon, const MessageBoxRequest& request)
{
    QMessageBox box(icon, request.title, request.text, QMessageBox::Ok, request.parent);
    showTextAsTyped(box);
    box.exec();
    // A notice has no Yes, so it gives the answer that stands for everything else.
    return 1;
}

int askQuestion(const MessageBoxRequest& request)
{
    QMessageBox box(QMessageBox::Question, request.title, request.text, QMessageBox::NoButton, request.parent);
    showTextAsTyped(box);
    QPushButton* yes = box.addButton(translate(tsYes), QMessageBox::YesRole);
    QPushButton* no = box.addButton(translate(tsNo), QMessageBox::NoRole);
    box.setDefaultButton(request.defaultIsNo ? no : yes);
    // Escape means No even where Yes is the default button, so dismissing a question never agrees
    // to it.
    box.setEscapeButton(no);
    box.exec();
    return box.clickedButton() == yes ? 0 : 1;
}

} // namespace

MessageBoxPresenter setMessageBoxPresenter(MessageBoxPresenter presenter)
{
    // The caller gets the old presenter and can put it back later by passing it in again.
    return std::exchange(currentPresenter(), std::move(presenter));
}

int showModalMessageBox(const MessageBoxRequest& request)
{
    switch (request.kind)
    {
    case MessageBoxKind::Critical: return showNotice(QMessageBox::Critical, request);
    case MessageBoxKind::Information: return showNotice(QMessageBox::Information, request);
    case MessageBoxKind::Question: return askQuestion(request);
    }
    return 1;
}

int appendMessageBoxLine(const QString& fileName, const MessageBoxRequest& request)
{
    // The line break joins the text before the write, so each box goes to the file in a single
    // call.
    const QByteArray line = userMessageLine(request.kind, request.text) + '\n';
    QFile file(fileName);
    if (file.open(QIODevice::WriteOnly | QIODevice::Append))
        file.write(line);
    return defaultAnswer(request.kind, request.defaultIsNo);
}

void criticalMessage(const QString& text, QWidget* parent)
{
    present(MessageBoxKind::Critical, text, false, parent);
}

void informationMessage(const QString& text, QWidget* parent)
{
    present(MessageBoxKind::Information, text, false, parent);
}

int questionMessage(const QString& text, bool defaultIsNo, QWidget* parent)
{
    return present(MessageBoxKind::Question, text, defaultIsNo, parent);
}

} // namespace Pemtor
