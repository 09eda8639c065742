/*
 * These tests drive the file dialog, the page history and the progress dialog through their public
 * calls and read the outcome from signals, button states and return values. Several of the calls
 * block in a nested event loop, so the reaction to a modal window is queued first and the blocking
 * call made after it. Queued reactions write to the test's locals by pointer or reference, which
 * works because the blocking call returns only once the window is closed.
 */
#include "toolkit/widgets/dialog_helpers.h"

#include <QApplication>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>

#include "common/temp_folder.h"

namespace {

// Runs action on the next modal widget once it is up.
void whenModal(std::function<void(QWidget*)> action)
{
    // A zero timer fires only when an event loop runs, here the nested one of the modal window. If
    // no modal widget is up yet, the action is queued again, so it keeps polling until one
    // appears.
    QTimer::singleShot(0, [action] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal)
        {
            whenModal(action);
            return;
        }
        action(modal);
    });
}

// Must be called before the code that opens the box. The click ends the box's own loop, and the
// count shows that a question was really asked.
void answerBox(QMessageBox::StandardButton answer, int* boxes)
{
    whenModal([answer, boxes](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        ASSERT_NE(box, nullptr);
        ++*boxes;
        box->button(answer)->click();
    });
}

// Leaves an empty file behind, closed when the QFile goes out of scope.
void touch(const QString& path)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
}

} // namespace

TEST(FileDialog, OkNeedsANameExceptForFolders)
{
    FileDialog dialog(nullptr, "ok");
    ASSERT_NE(dialog.okButton(), nullptr);
    ASSERT_NE(dialog.fileNameEditor(), nullptr);
    // Clearing an editor that is already empty emits no text change, so a character is put in
    // first to make the clear count as an edit.
    dialog.fileNameEditor()->setText("x");
    dialog.fileNameEditor()->clear();
    EXPECT_FALSE(dialog.okButton()->isEnabled());
    dialog.fileNameEditor()->setText("   \t");
    EXPECT_FALSE(dialog.okButton()->isEnabled()) << "blanks only";
    dialog.fileNameEditor()->setText(" a ");
    EXPECT_TRUE(dialog.okButton()->isEnabled());
    dialog.fileNameEditor()->clear();
    dialog.setFileMode(QFileDialog::Directory);
    // Switching the mode does not touch the text, so the check is run explicitly; with the same
    // empty name the button is now enabled.
    dialog.checkOkButton();
    EXPECT_TRUE(dialog.okButton()->isEnabled());
}

TEST(FileDialog, AsksBeforeReplacingOnlyWhenSaving)
{
    Temp_Folder folder("pemtor-file-dialog");
    const QString existing = QString::fromStdString(folder.path() + "/take1.wav");
    touch(existing);
    int boxes = 0;

    FileDialog dialog(nullptr, "replace");
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.selectFile(existing);
    QSignalSpy finished(&dialog, &QDialog::finished);
    // The first done() is refused by No and leaves the dialog open, so the same dialog can be
    // accepted a second time with Yes. The box count goes from 1 to 2, while finished is emitted
    // once.
    answerBox(QMessageBox::No, &boxes);
    dialog.done(QDialog::Accepted);
    EXPECT_EQ(boxes, 1);
    EXPECT_EQ(finished.count(), 0) << "No keeps the dialog open";
    answerBox(QMessageBox::Yes, &boxes);
    dialog.done(QDialog::Accepted);
    EXPECT_EQ(finished.count(), 1);

    FileDialog open(nullptr, "open");
    open.setFileMode(QFileDialog::ExistingFile);
    open.selectFile(existing);
    QSignalSpy opened(&open, &QDialog::finished);
    // No answer is queued here. The count staying at 2 shows that ExistingFile mode accepts an
    // existing file without asking.
    open.done(QDialog::Accepted);
    EXPECT_EQ(opened.count(), 1);
    EXPECT_EQ(boxes, 2) << "no question when opening";
}

TEST(FileDialog, DefaultSuffixOnlyForNamesWithoutOne)
{
    Temp_Folder folder("pemtor-file-dialog");
    const QString base = QString::fromStdString(folder.path());
    FileDialog dialog(base, QString(), nullptr, "suffix");
    // The suffix is given with its dot, and the result still has a single one: take1 becomes
    // take1.wav. A name that already ends in .mp3 is left as it is.
    dialog.setDefaultFileSuffix(".wav");
    dialog.selectFile(base + "/take1");
    EXPECT_EQ(dialog.selectedFileWithSuffix(), base + "/take1.wav");
    dialog.selectFile(base + "/take1.mp3");
    EXPECT_EQ(dialog.selectedFileWithSuffix(), base + "/take1.mp3");
}

TEST(FileDialog, AReturnSeenByTheFilterSkipsOneAcceptance)
{
    FileDialog dialog(nullptr, "mark");
    dialog.setFileMode(QFileDialog::ExistingFile);
    QSignalSpy finished(&dialog, &QDialog::finished);
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    // The filter is called directly, without a real key event, to set the mark. The first done()
    // uses the mark up and emits nothing; the second one finishes the dialog.
    dialog.eventFilter(&dialog, &press);
    dialog.done(QDialog::Accepted);
    EXPECT_EQ(finished.count(), 0);
    dialog.done(QDialog::Accepted);
    EXPECT_EQ(finished.count(), 1);
}

TEST(FileDialog, ASingleReturnSavesAndTheNameIsRemembered)
{
    Temp_Folder folder("pemtor-file-dialog");
    const QString base = QString::fromStdString(folder.path());
    whenModal([](QWidget* modal) {
        auto* dialog = qobject_cast<FileDialog*>(modal);
        ASSERT_NE(dialog, nullptr);
        dialog->fileNameEditor()->setText("first");
        // One Return typed in the name editor has to be enough to end the blocking call below,
        // although the filter makes the dialog skip an acceptance.
        QTest::keyClick(dialog->fileNameEditor(), Qt::Key_Return);
    });
    const QString saved = FileDialog::getSaveFileName(base, QString(), nullptr, "remember", "Save", nullptr, ".wav");
    EXPECT_EQ(saved, QDir::toNativeSeparators(base + "/first.wav"));

    QString seenFolder;
    QString seenName;
    whenModal([&](QWidget* modal) {
        auto* dialog = qobject_cast<FileDialog*>(modal);
        ASSERT_NE(dialog, nullptr);
        seenFolder = dialog->directory().absolutePath();
        seenName = dialog->fileNameEditor()->text();
        dialog->reject();
    });
    // Both calls pass "remember", but this one gives no folder. The folder and name seen in the
    // dialog therefore come from the first call, with the suffix already added to the name.
    // Rejecting yields a null string.
    EXPECT_EQ(FileDialog::getSaveFileName(QString(), QString(), nullptr, "remember", "Save", nullptr), QString());
    EXPECT_EQ(seenFolder, QDir(base).absolutePath());
    EXPECT_EQ(seenName, "first.wav");
}

TEST(WizardHelper, HistorySkipsUnrecordedPagesAndHonoursVetoes)
{
    const WizardHelper::PageNum a = 1, b = 2, c = 3;
    // Page c offers no next page, and page b is left out of the back history. Going a, b, c and
    // then back lands on a: three changes forward and one back make 4.
    WizardHelper wizard({c}, {b});
    int changed = 0;
    QObject::connect(&wizard, &WizardHelper::pageChanged, [&] { ++changed; });
    wizard.setCurrentPage(a);
    wizard.setCurrentPage(b);
    wizard.setCurrentPage(c);
    EXPECT_FALSE(wizard.isNextPossible());
    EXPECT_EQ(wizard.back(), a) << "B was not recorded";
    EXPECT_FALSE(wizard.isBackPossible());
    EXPECT_EQ(changed, 4);

    wizard.setCurrentPage(b);
    wizard.setCurrentPage(c);
    bool allow = false;
    // allow stays false, so from here on each change is refused. The two moves just before raised
    // the count from 4 to 6, where it must stay.
    QObject::connect(&wizard, &WizardHelper::pageChanging,
                     [&](WizardHelper::PageNum, bool* allowChange) { *allowChange = allow; });
    wizard.setCurrentPage(b);
    EXPECT_EQ(wizard.currentPage(), c);
    EXPECT_EQ(changed, 6) << "a vetoed change emits nothing";
    // The history holds only a at this point. back() removes it before the veto is known, so the
    // page stays c but there is nothing left to go back to.
    wizard.back();
    EXPECT_EQ(wizard.currentPage(), c);
    EXPECT_FALSE(wizard.isBackPossible()) << "the page taken off the history stays removed";
    // Visited pages are kept apart from the history: b is listed although it is never recorded,
    // and repeated visits add no duplicates.
    EXPECT_EQ(wizard.visitedPages(), (QList<WizardHelper::PageNum>{a, b, c}));
}

TEST(ProgressDialog, StepsUntilCancelled)
{
    ProgressDialog dialog("Copying", 10);
    EXPECT_TRUE(dialog.step());
    EXPECT_TRUE(dialog.step());
    EXPECT_EQ(dialog.value(), 2);
    auto* cancel = dialog.findChild<QPushButton*>();
    ASSERT_NE(cancel, nullptr);
    EXPECT_EQ(cancel->text(), "Cancel");
    // Two of ten steps are done, so it is the click and not reaching the end that makes the next
    // step() return false. The dialog stays usable and its button shows the new text.
    cancel->click();
    EXPECT_FALSE(dialog.step());
    EXPECT_EQ(cancel->text(), "Cancelling...");
}
