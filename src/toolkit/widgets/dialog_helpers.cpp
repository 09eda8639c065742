/*
 * Adds behaviour to three kinds of dialog flow. The file dialog's static functions all lead to
 * runDialog, which works out a starting place, runs the dialog modally and stores the accepted
 * path under the dialog's name in a process-wide map; acceptance passes through done, which can
 * refuse it and keep the dialog open. The progress dialog is driven by its caller, which calls
 * step in its work loop and stops when that returns false. The wizard helper sends page changes
 * through changePage, which asks its listeners first and then updates the history.
 */
#include "toolkit/widgets/dialog_helpers.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMap>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QUrl>

#include "esl/esl_assert.h"
#include "esl/esl_singleton.h"
#include "support/exec/executers.h"
#include "support/exec/functor.h"
#include "support/widgets/translatable_common.h"

namespace {

const int kMinimumProgressDurationMs = 500;
const char* const kDefaultDialogName = "getFileNameDialog";

// The last path chosen in a dialog of each name, for the whole process.
class DirHolder
{
public:
    QMap<QString, QString> paths;
};

QMap<QString, QString>& rememberedPaths()
{
    return ESL_Singleton<DirHolder>::instance()->paths;
}

} // namespace

// ---- FileDialog ----

FileDialog::FileDialog(QWidget* parent, const char* name) : QFileDialog(parent, QString(), QString(), QString())
{
    setUp(name);
}

FileDialog::FileDialog(const QString& directory, const QString& filter, QWidget* parent, const char* name)
    : QFileDialog(parent, QString(), directory, filter)
{
    setUp(name);
}

// Our own widgets, so the controls can be found; the replace question is
// ours too.
void FileDialog::setUp(const char* name)
{
    // Must come before accessControls: the button box and the name editor exist as child widgets
    // only in Qt's own dialog, not in a native one.
    setOption(QFileDialog::DontUseNativeDialog, true);
    setOption(QFileDialog::DontConfirmOverwrite, true);
    setObjectName(QString::fromLatin1(name ? name : ""));
    returnMark_ = false;
    accessControls();
}

void FileDialog::accessControls()
{
    buttons_ = findChild<QDialogButtonBox*>();
    fileNameEditor_ = findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    // Without these controls the dialog still works, but nothing enables or disables its accept
    // button.
    if (!okButton() || !fileNameEditor_)
        return;
    ESL_ASSERT(connect(fileNameEditor_, &QLineEdit::textChanged, this, &FileDialog::checkOkButton));
    DelayedExecuter::installExecuterFilter(this);
    // The first check is posted rather than made here, so it runs once events are processed, by
    // which time runDialog has set the file mode and any preselected name.
    QCoreApplication::postEvent(this, commandEvent(functor::makeMethodCommand(this, &FileDialog::checkOkButton)));
}

QAbstractButton* FileDialog::okButton() const
{
    for (QAbstractButton* button : buttons_ ? buttons_->buttons() : QList<QAbstractButton*>())
    {
        if (buttons_->buttonRole(button) == QDialogButtonBox::AcceptRole)
            return button;
    }
    return nullptr;
}

bool FileDialog::isFolderMode() const
{
    return fileMode() == QFileDialog::Directory;
}

void FileDialog::checkOkButton()
{
    QAbstractButton* ok = okButton();
    ESL_ASSERT(ok && fileNameEditor_);
    // A name made only of spaces counts as empty. Folder mode needs no typed name, so the button
    // stays enabled there.
    ok->setEnabled(isFolderMode() || !fileNameEditor_->text().simplified().isEmpty());
}

bool FileDialog::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress)
    {
        const int key = static_cast<QKeyEvent*>(event)->key();
        // Only notes the key for done; the event itself goes on to the base class's filter.
        if (key == Qt::Key_Return || key == Qt::Key_Enter)
            returnMark_ = true;
    }
    return QDialog::eventFilter(watched, event);
}

void FileDialog::closeEvent(QCloseEvent* event)
{
    // Closing the window ends the dialog as rejected, so neither the Return mark nor the replace
    // question in done comes into play.
    reject();
    event->accept();
}

QString FileDialog::selectedFileWithSuffix() const
{
    QString file = selectedFiles().value(0);
    const QFileInfo info(file);
    // With a default suffix of ".txt", "notes" becomes "notes.txt" and "notes.md" stays as it is.
    // A path without a file name, such as one ending in a slash, gets nothing appended.
    if (!defaultSuffix_.isEmpty() && info.suffix().isEmpty() && !info.fileName().isEmpty())
        file += defaultSuffix_;
    return file;
}

void FileDialog::done(int result)
{
    // The first acceptance after a noted Return or Enter is swallowed: the mark is cleared, the
    // base class is not called and the dialog stays open. The next acceptance goes through.
    if (returnMark_ && result == QDialog::Accepted)
    {
        returnMark_ = false;
        return;
    }
    if (fileMode() == QFileDialog::AnyFile && result == QDialog::Accepted)
    {
        // The existence test uses the name with its suffix added, the same one the caller will
        // receive; testing the typed name could miss the file that would be replaced. Any answer
        // but Yes leaves the dialog open for another choice.
        const QString chosen = selectedFileWithSuffix();
        if (QFileInfo::exists(chosen))
        {
            const QString question = translateCommon(CTS_FileExistsReplace).arg(QDir::toNativeSeparators(chosen));
            if (QMessageBox::warning(this, windowTitle(), question, QMessageBox::Yes | QMessageBox::No,
                                     QMessageBox::No) != QMessageBox::Yes)
                return;
        }
    }
    QFileDialog::done(result);
}

QString FileDialog::getOpenFileName(const QString& start, const QString& filter, QWidget* parent, const char* name,
                                    const QString& caption, QString* selectedFilter)
{
    return getFileName(start, filter, parent, name, caption, selectedFilter, QFileDialog::ExistingFile,
                       QFileDialog::AcceptOpen, QString());
}

QString FileDialog::getSaveFileName(const QString& start, const QString& filter, QWidget* parent, const char* name,
                                    const QString& caption, QString* selectedFilter)
{
    return getFileName(start, filter, parent, name, caption, selectedFilter, QFileDialog::AnyFile,
                       QFileDialog::AcceptSave, QString());
}

QString FileDialog::getSaveFileName(const QString& start, const QString& filter, QWidget* parent, const char* name,
                                    const QString& caption, QString* selectedFilter, const QString& defaultSuffix)
{
    return getFileName(start, filter, parent, name, caption, selectedFilter, QFileDialog::AnyFile,
                       QFileDialog::AcceptSave, defaultSuffix);
}

QString FileDialog::getExistingDirectory(const QString& start, QWidget* parent, const char* name,
                                         const QString& caption, bool directoriesOnly)
{
    return runDialog(start, QString(), parent, name, caption, nullptr, QFileDialog::Directory, QFileDialog::AcceptOpen,
                     QString(), directoriesOnly);
}

QString FileDialog::getFileName(const QString& start, const QString& filter, QWidget* parent, const char* name,
                                const QString& caption, QString* selectedFilter, FileMode mode, AcceptMode acceptMode,
                                const QString& defaultSuffix)
{
    return runDialog(start, filter, parent, name, caption, selectedFilter, mode, acceptMode, defaultSuffix, false);
}

// Qt 6 has no folders-only file mode: it is Directory with ShowDirsOnly.
QString FileDialog::runDialog(const QString& start, const QString& filter, QWidget* parent, const char* name,
                              const QString& caption, QString* selectedFilter, FileMode mode, AcceptMode acceptMode,
                              const QString& defaultSuffix, bool directoriesOnly)
{
    // A null or empty name falls back to the default one, so all such dialogs share one remembered
    // path.
    const QString key = (name && *name) ? QString::fromLatin1(name) : QString::fromLatin1(kDefaultDialogName);
    const QString startPath = start.isEmpty() ? rememberedPaths().value(key) : start;

    QString directory;
    QString selection;
    if (!startPath.isEmpty())
    {
        const QUrl url(startPath);
        // A one-letter scheme is taken as a drive letter: "C:/data" parses with the scheme "c" and
        // must be treated as a local path. Longer schemes that are not local files are handed to
        // the dialog unchanged.
        if (!url.scheme().isEmpty() && url.scheme().size() > 1 && !url.isLocalFile())
        {
            directory = startPath;
        }
        else
        {
            const QFileInfo info(url.isLocalFile() ? url.toLocalFile() : startPath);
            if (info.isDir())
            {
                directory = start;
            }
            else if (info.absoluteDir().exists())
            {
                // Only the folder has to exist: for "/tmp/a.txt" the dialog opens in "/tmp" with
                // "a.txt" preselected, even if that file is gone. If the folder is missing too,
                // the current directory is used below.
                directory = info.absolutePath();
                selection = info.fileName();
            }
        }
    }
    if (directory.isEmpty())
        directory = QDir::currentPath();

    // A guarded pointer, because exec runs an event loop in which the parent may be destroyed and
    // take the dialog with it. The pointer is then null, which the test after exec catches and the
    // delete below tolerates.
    QPointer<FileDialog> dialog = new FileDialog(directory, filter, parent, key.toLatin1().constData());
    dialog->setWindowTitle(caption);
    dialog->setFileMode(mode);
    dialog->setOption(QFileDialog::ShowDirsOnly, directoriesOnly);
    dialog->setAcceptMode(acceptMode);
    dialog->setCursor(Qt::ArrowCursor);
    dialog->setDefaultFileSuffix(defaultSuffix);
    if (selectedFilter)
        dialog->selectNameFilter(*selectedFilter);
    if (!selection.isEmpty())
        dialog->selectFile(selection);

    QString result;
    if (dialog->exec() == QDialog::Accepted && dialog)
    {
        result = dialog->selectedFileWithSuffix();
        if (selectedFilter)
            *selectedFilter = dialog->selectedNameFilter();
    }
    result = QDir::toNativeSeparators(result);
    // A cancelled dialog leaves the result empty, so the path remembered earlier under this name
    // survives.
    if (!result.isEmpty())
        rememberedPaths().insert(key, result);
    delete dialog.data();
    return result;
}

// ---- ProgressDialog ----

ProgressDialog::ProgressDialog(const QString& labelText, int maximum, QWidget* parent, const char* name,
                               Qt::WindowFlags flags)
    : QProgressDialog(labelText, translateCommon(CTS_ButtonCancel), 0, maximum, parent, flags)
{
    setObjectName(QString::fromLatin1(name ? name : ""));
    setMinimumDuration(kMinimumProgressDurationMs);
    // Setting the minimum value starts Qt's clock for the minimum duration, so the dialog appears
    // only for work that takes long enough.
    setValue(0);
    ESL_ASSERT(connect(this, &QProgressDialog::canceled, this, &ProgressDialog::onCanceled));
}

// Only the button's text changes here; the work goes on until the caller sees step return false.
void ProgressDialog::onCanceled()
{
    setCancelButtonText(translateCommon(CTS_ButtonCancelling));
}

bool ProgressDialog::step()
{
    setValue(value() + 1);
    // Lets a click on Cancel be delivered while the caller's loop keeps the thread busy, so the
    // flag has to be read afterwards. Other pending events run here too, so callers must expect
    // their handlers to be called in the middle of the work.
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    return !wasCanceled();
}

// ---- WizardHelper ----

WizardHelper::WizardHelper(const QList<PageNum>& lastPages, const QList<PageNum>& unrecordedPages)
    : lastPages_(lastPages), unrecordedPages_(unrecordedPages)
{}

WizardHelper::PageNum WizardHelper::currentPage() const
{
    // A separate flag tells whether a page was set, since 0 is also a valid page number.
    ESL_ASSERT(_currentPageAssigned);
    return current_;
}

void WizardHelper::setCurrentPage(PageNum page)
{
    changePage(page, false);
}

bool WizardHelper::isBackPossible() const
{
    return !history_.isEmpty();
}

WizardHelper::PageNum WizardHelper::back()
{
    ESL_ASSERT(isBackPossible());
    changePage(history_.takeLast(), true);
    return current_;
}

bool WizardHelper::isNextPossible() const
{
    ESL_ASSERT(_currentPageAssigned);
    return !lastPages_.contains(current_);
}

void WizardHelper::clearHistory()
{
    history_.clear();
}

void WizardHelper::changePage(PageNum page, bool backward)
{
    // Setting the current page again emits nothing. The flag lets a first page of 0 through
    // although current_ starts at 0.
    if (_currentPageAssigned && current_ == page)
        return;
    bool allow = true;
    // Listeners are asked while the old page is still current; a veto returns before current_ and
    // visited_ are touched.
    emit pageChanging(page, &allow);
    if (!allow)
        return;
    // Records the page being left, not the new one. Going 1, 2, 3 with 2 unrecorded leaves only 1
    // in the history, so back leads from 3 to 1. Backward moves record nothing, or back would
    // swing between two pages.
    if (!backward && _currentPageAssigned && !unrecordedPages_.contains(current_))
        history_.append(current_);
    current_ = page;
    _currentPageAssigned = true;
    emit pageChanged();
    // Keeps each page once, in order of first visit. This follows the signal, so a directly
    // connected listener does not yet find a newly visited page in visitedPages.
    if (!visited_.contains(page))
        visited_.append(page);
}
