// A timer whose first timeout falls on the next whole second of the wall
// clock, and the following ones every interval after it.
#pragma once

#include <QTimer>

class WholeSecondTimer : public QTimer
{
    Q_OBJECT

public:
    explicit WholeSecondTimer(QObject* parent = nullptr, const char* name = nullptr);

    // Single-shot gives exactly two timeouts: the aligned one and one an
    // interval later.
    void start(int interval, bool singleShot);
    // Also cancels an aligned timeout that is still to come.
    void stop();

    bool alignmentPending() const { return aligner_.isActive(); }
    // The wait before the aligned timeout, as last scheduled.
    int alignmentDelay() const { return aligner_.interval(); }

public slots:
    // The aligned timeout: emits once, then runs as an ordinary timer.
    void wholeSecond();

private:
    int interval_ = 0;
    bool singleShot_ = false;
    QTimer aligner_;
};
