/*
 * Delays a timer's first timeout to a whole second. start() stores the interval and arms a
 * single-shot helper; when that fires, wholeSecond() raises this timer's own signal and then
 * starts the ordinary run.
 */
#include "support/exec/whole_second_timer.h"

#include "esl/esl_assert.h"
#include "support/exec/time_of_day.h"

namespace {

constexpr int kMsecsPerSecond = 1000;

} // namespace

WholeSecondTimer::WholeSecondTimer(QObject* parent, const char* name) : QTimer(parent)
{
    if (name != nullptr)
        setObjectName(QString::fromLatin1(name));
    aligner_.setSingleShot(true);
    if (!connect(&aligner_, &QTimer::timeout, this, &WholeSecondTimer::wholeSecond))
        ESL_assert_failed(__FILE__, __LINE__,
                          "WholeSecondTimer: connect signal \"timeout()\" to slot \"wholeSecond()\" failed");
}

void WholeSecondTimer::start(int interval, bool singleShot)
{
    interval_ = interval;
    singleShot_ = singleShot;
    const int millisecond = currentTimeOfDay().msec();
    // At millisecond 250 the wait is 750; at millisecond 0 the remainder turns 1000 into 0, so no
    // full second is lost.
    aligner_.start((kMsecsPerSecond - millisecond) % kMsecsPerSecond);
}

void WholeSecondTimer::stop()
{
    aligner_.stop();
    QTimer::stop();
}

void WholeSecondTimer::wholeSecond()
{
    // QTimer keeps its signal private; the meta-object may still raise it.
    QMetaObject::invokeMethod(this, "timeout", Qt::DirectConnection);
    setSingleShot(singleShot_);
    QTimer::start(interval_);
}
