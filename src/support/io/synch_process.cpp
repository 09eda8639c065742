/*
 * Runs one command at a time by turning QProcess signals into the end of a nested event loop.
 * run() queues start() and enters the loop; data() gathers output while the command runs, and
 * finished(), failed() or start() itself leaves the loop. The slots share the command line, the
 * process and the output buffer, so run() sets the first and clears the last before it waits.
 */
#include "support/io/synch_process.h"

#include <QTimer>

#include "esl/esl_assert.h"

SynchProcess::SynchProcess()
{
    if (!connect(&process_, &QProcess::finished, this, &SynchProcess::finished))
        ESL_assert_failed(__FILE__, __LINE__,
                          "SynchProcess: connect signal \"finished(int,QProcess::ExitStatus)\" to slot "
                          "\"finished(int,QProcess::ExitStatus)\" failed");
    if (!connect(&process_, &QProcess::readyReadStandardOutput, this, &SynchProcess::data))
        ESL_assert_failed(__FILE__, __LINE__,
                          "SynchProcess: connect signal \"readyReadStandardOutput()\" to slot \"data()\" failed");
    // A command that never starts never finishes either.
    if (!connect(&process_, &QProcess::errorOccurred, this, &SynchProcess::failed))
        ESL_assert_failed(__FILE__, __LINE__,
                          "SynchProcess: connect signal \"errorOccurred(QProcess::ProcessError)\" to slot "
                          "\"failed(QProcess::ProcessError)\" failed");
}

QString SynchProcess::run(const QString& commandLine)
{
    commandLine_ = commandLine;
    output_.clear();
    // Started from inside the loop, so that an early end can leave it.
    QTimer::singleShot(0, this, &SynchProcess::start);
    loop_.exec();
    return QString::fromLatin1(output_);
}

void SynchProcess::start()
{
    // What QProcess::startCommand does, without its crash on a blank line.
    QStringList arguments = QProcess::splitCommand(commandLine_);
    if (!arguments.isEmpty())
    {
        const QString program = arguments.takeFirst();
        // A missing program is reported through failed(), possibly only after this call returns.
        process_.start(program, arguments, QIODevice::ReadWrite);
    }
    // Covers the blank line, where nothing was started and no signal would ever end the loop.
    if (process_.state() == QProcess::NotRunning)
        loop_.exit();
}

void SynchProcess::finished(int, QProcess::ExitStatus)
{
    // Output still buffered at the end must be taken before run() returns.
    data();
    loop_.exit();
}

void SynchProcess::data()
{
    for (QByteArray chunk = process_.readAllStandardOutput(); !chunk.isEmpty();
         chunk = process_.readAllStandardOutput())
        output_ += chunk;
}

void SynchProcess::failed(QProcess::ProcessError error)
{
    // A crash arrives here too, but finished() follows it and ends the loop.
    if (error == QProcess::FailedToStart)
        loop_.exit();
}
