/*
 * Runs the helper program for a test and talks to it in lines, with a time limit on each wait.
 */
#include "other_process.h"

namespace {

// Generous: the process runs under the sanitizers on a busy machine.
constexpr int kWaitMs = 30000;

} // namespace

OtherProcess::OtherProcess(const QStringList& arguments)
{
    // Only standard output is read as answers; error output goes straight to the test's own.
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process_.start(QStringLiteral(PEMTOR_OTHER_PROCESS), arguments);
    process_.waitForStarted(kWaitMs);
}

OtherProcess::~OtherProcess()
{
    if (process_.state() != QProcess::NotRunning)
        kill();
}

QString OtherProcess::readLine()
{
    // Arriving data may be only part of a line.
    while (!process_.canReadLine())
        if (!process_.waitForReadyRead(kWaitMs))
            return QString();
    return QString::fromUtf8(process_.readLine()).trimmed();
}

void OtherProcess::writeLine(const QString& line)
{
    process_.write((line + QLatin1Char('\n')).toUtf8());
    process_.waitForBytesWritten(kWaitMs);
}

int OtherProcess::finish()
{
    // The end of input is what lets a helper that holds a lock leave its loop.
    process_.closeWriteChannel();
    if (!process_.waitForFinished(kWaitMs) || process_.exitStatus() != QProcess::NormalExit)
        return -1;
    return process_.exitCode();
}

void OtherProcess::kill()
{
    process_.kill();
    process_.waitForFinished(kWaitMs);
}
