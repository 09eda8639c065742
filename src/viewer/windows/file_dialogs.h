// The file dialogs through which the viewer asks for a file or a folder. Both
// go through one replaceable presenter, like the message boxes, so tests can
// answer them without a user.
#pragma once

#include <QString>
#include <functional>

class QWidget;

namespace Pemtor {

enum class FileDialogKind
{
    SaveFile,
    Folder
};

struct FileDialogRequest
{
    FileDialogKind kind;
    QString caption;
    QString startPath; // the suggested file, or the folder to start in
    QString filter;    // save dialogs only
    QWidget* parent;   // may be null
};

// Shows the dialog and returns the chosen path, empty when cancelled.
using FileDialogPresenter = std::function<QString(const FileDialogRequest&)>;

// Installs the presenter for the dialogs shown from now on and returns the
// one it replaces; an empty presenter brings back Qt's modal dialogs.
FileDialogPresenter setFileDialogPresenter(FileDialogPresenter presenter);
// Qt's own (not the platform's) modal dialog, the presenter used by default;
// symbolic links in the answer are resolved.
QString showModalFileDialog(const FileDialogRequest& request);

QString saveFileName(const QString& startPath, const QString& filter, QWidget* parent, const QString& caption = {});
QString existingFolder(const QString& startFolder, QWidget* parent, const QString& caption = {});

} // namespace Pemtor
