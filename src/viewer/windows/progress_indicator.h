// The modal progress dialog of a save: 100 steps per recording, fed by the
// file manager as a transfer's progress callback, with a wait that ends when
// the transfer reports it is done.
#pragma once

#include <QProgressDialog>
#include <QString>
#include <QTimer>

#include "media/progress_callback.h"

class QEventLoop;
class QProgressBar;

namespace Pemtor {

class ProgressIndicator : public QProgressDialog, public Quib::IProgressCallback
{
    Q_OBJECT

public:
    ProgressIndicator(const QString& labelText, const QString& cancelButtonText, int totalSteps, QWidget* parent);
    ~ProgressIndicator() override;

    // None of the three turns the event loop: the file manager calls them
    // from inside its block step, which must not be re-entered.
    bool init() override;
    bool progress(int percent) override;
    bool done(bool success) override;

    // Turns a local event loop until done() is called and returns true; false
    // when the loop ended otherwise (stopWaiting, the application quitting).
    bool waitForDone();
    // Ends a running wait without done().
    void stopWaiting();

    // One recording's download has ended: the next one starts at its own
    // hundred steps.
    void completeRecording();
    int completed() const { return _completed; }
    bool isDone() const { return _done; }
    // The save ends here, for another reason than the user's cancel.
    void abandon() { _abandoned = true; }
    bool isAbandoned() const { return _abandoned; }

private:
    // The dialog's own done(int) is not for callers: done(bool) above ends a save.
    using QProgressDialog::done;

    static const int stepsPerRecording = 100;

    int _completed = 0;
    bool _done = false;
    bool _abandoned = false;
    QProgressBar* _bar;
    QTimer _showTimer;
    QEventLoop* _waitLoop = nullptr;
};

} // namespace Pemtor
