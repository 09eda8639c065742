#include "viewer/windows/progress_indicator.h"

#include <QEventLoop>
#include <QProgressBar>

namespace Pemtor {

// The dialog's own setValue turns the event loop when the dialog is modal;
// the values therefore go straight to a bar of our own, and the dialog shows
// itself once the save has lasted its minimum duration (which setValue would
// otherwise have arranged).
ProgressIndicator::ProgressIndicator(const QString& labelText, const QString& cancelButtonText, int totalSteps,
                                     QWidget* parent)
    : QProgressDialog(labelText, cancelButtonText, 0, totalSteps, parent), _bar(new QProgressBar(this))
{
    _bar->setRange(0, totalSteps);
    _bar->setValue(0);
    setBar(_bar);
    setModal(true);
    _showTimer.setSingleShot(true);
    connect(&_showTimer, &QTimer::timeout, this, &ProgressIndicator::forceShow);
    _showTimer.start(minimumDuration());
}

ProgressIndicator::~ProgressIndicator() = default;

bool ProgressIndicator::init()
{
    return progress(0);
}

bool ProgressIndicator::progress(int percent)
{
    _bar->setValue(_completed * stepsPerRecording + percent);
    return true;
}

bool ProgressIndicator::done(bool)
{
    _done = true;
    if (_waitLoop)
        _waitLoop->quit();
    return true;
}

bool ProgressIndicator::waitForDone()
{
    if (_done)
        return true;
    QEventLoop loop;
    _waitLoop = &loop;
    loop.exec();
    _waitLoop = nullptr;
    return _done;
}

void ProgressIndicator::stopWaiting()
{
    if (_waitLoop)
        _waitLoop->quit();
}

void ProgressIndicator::completeRecording()
{
    ++_completed;
    _done = false;
}

} // namespace Pemtor
