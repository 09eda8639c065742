/*
 * Turns the questions for a file or a folder into a request and hands it to the installed
 * presenter, or to Qt's modal dialogs when none is installed. The presenter is one shared function
 * object, which setFileDialogPresenter swaps and present reads.
 */
#include "viewer/windows/file_dialogs.h"

#include <QFileDialog>
#include <utility>

namespace Pemtor {

namespace {

FileDialogPresenter& currentPresenter()
{
    // Starts empty, which present takes to mean Qt's own dialogs.
    static FileDialogPresenter presenter;
    return presenter;
}

QString present(const FileDialogRequest& request)
{
    const FileDialogPresenter& presenter = currentPresenter();
    return presenter ? presenter(request) : showModalFileDialog(request);
}

} // namespace

FileDialogPresenter setFileDialogPresenter(FileDialogPresenter presenter)
{
    // The caller gets the old presenter back and can install it again when done.
    return std::exchange(currentPresenter(), std::move(presenter));
}

QString showModalFileDialog(const FileDialogRequest& request)
{
    switch (request.kind)
    {
    case FileDialogKind::SaveFile:
        return QFileDialog::getSaveFileName(request.parent, request.caption, request.startPath, request.filter, nullptr,
                                            QFileDialog::DontUseNativeDialog);
    case FileDialogKind::Folder:
        return QFileDialog::getExistingDirectory(request.parent, request.caption, request.startPath,
                                                 QFileDialog::ShowDirsOnly | QFileDialog::DontUseNativeDialog);
    }
    // Reached only with a kind outside the enumeration; the empty path then reads as cancelled.
    return QString();
}

QString saveFileName(const QString& startPath, const QString& filter, QWidget* parent, const QString& caption)
{
    return present({FileDialogKind::SaveFile, caption, startPath, filter, parent});
}

QString existingFolder(const QString& startFolder, QWidget* parent, const QString& caption)
{
    return present({FileDialogKind::Folder, caption, startFolder, QString(), parent});
}

} // namespace Pemtor
