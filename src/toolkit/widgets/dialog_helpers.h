// Companions of Qt's dialogs: a file dialog that keeps OK disabled without a
// name, asks before replacing a file and remembers the last path per dialog
// name; a progress dialog with a step-and-poll operation; a wizard page
// history whose page changes can be vetoed.
#pragma once

#include <QFileDialog>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QProgressDialog>

class QAbstractButton;
class QDialogButtonBox;
class QLineEdit;

class FileDialog : public QFileDialog
{
    Q_OBJECT

public:
    FileDialog(QWidget* parent, const char* name);
    FileDialog(const QString& directory, const QString& filter, QWidget* parent, const char* name);

    // Appended unchanged (with its dot) to a chosen name without a suffix.
    void setDefaultFileSuffix(const QString& suffix) { defaultSuffix_ = suffix; }
    QString selectedFileWithSuffix() const;
    bool eventFilter(QObject* watched, QEvent* event) override;

    static QString getOpenFileName(const QString& start, const QString& filter, QWidget* parent, const char* name,
                                   const QString& caption, QString* selectedFilter);
    static QString getSaveFileName(const QString& start, const QString& filter, QWidget* parent, const char* name,
                                   const QString& caption, QString* selectedFilter);
    static QString getSaveFileName(const QString& start, const QString& filter, QWidget* parent, const char* name,
                                   const QString& caption, QString* selectedFilter, const QString& defaultSuffix);
    static QString getExistingDirectory(const QString& start, QWidget* parent, const char* name, const QString& caption,
                                        bool directoriesOnly);
    static QString getFileName(const QString& start, const QString& filter, QWidget* parent, const char* name,
                               const QString& caption, QString* selectedFilter, FileMode mode, AcceptMode acceptMode,
                               const QString& defaultSuffix);

    // The accept button of the moment: a new accept mode makes new buttons.
    QAbstractButton* okButton() const;
    QLineEdit* fileNameEditor() const { return fileNameEditor_; }

public slots:
    void done(int result) override;
    void checkOkButton();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    static QString runDialog(const QString& start, const QString& filter, QWidget* parent, const char* name,
                             const QString& caption, QString* selectedFilter, FileMode mode, AcceptMode acceptMode,
                             const QString& defaultSuffix, bool directoriesOnly);
    void setUp(const char* name);
    void accessControls();
    bool isFolderMode() const;

    bool returnMark_ = false;
    QString defaultSuffix_;
    QPointer<QDialogButtonBox> buttons_;
    QLineEdit* fileNameEditor_ = nullptr;
};

class ProgressDialog : public QProgressDialog
{
    Q_OBJECT

public:
    ProgressDialog(const QString& labelText, int maximum, QWidget* parent = nullptr, const char* name = nullptr,
                   Qt::WindowFlags flags = {});

    // One step on; false once the user cancelled.
    bool step();

public slots:
    void onCanceled();
};

class WizardHelper : public QObject
{
    Q_OBJECT

public:
    using PageNum = qint64;

    WizardHelper(const QList<PageNum>& lastPages, const QList<PageNum>& unrecordedPages);

    PageNum currentPage() const;
    void setCurrentPage(PageNum page);
    bool isBackPossible() const;
    PageNum back();
    bool isNextPossible() const;
    void clearHistory();
    const QList<PageNum>& visitedPages() const { return visited_; }

signals:
    // A receiver that clears *allowChange cancels the change.
    void pageChanging(WizardHelper::PageNum newPage, bool* allowChange);
    void pageChanged();

private:
    void changePage(PageNum page, bool backward);

    const QList<PageNum> lastPages_;
    const QList<PageNum> unrecordedPages_;
    bool _currentPageAssigned = false;
    PageNum current_ = 0;
    QList<PageNum> visited_;
    QList<PageNum> history_;
};
