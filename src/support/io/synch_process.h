// Runs a command line and waits for it in a nested event loop, so the user
// interface stays responsive; returns what the command wrote to its output.
#pragma once

#include <QByteArray>
#include <QEventLoop>
#include <QObject>
#include <QProcess>
#include <QString>

class SynchProcess : public QObject
{
    Q_OBJECT

public:
    SynchProcess();

    // The standard output of this run alone, read as Latin-1; empty at once
    // when the command cannot be started. Standard error is not read.
    QString run(const QString& commandLine);

private slots:
    void start();
    void finished(int exitCode, QProcess::ExitStatus exitStatus);
    void data();
    void failed(QProcess::ProcessError error);

private:
    QString commandLine_;
    QProcess process_;
    QByteArray output_;
    QEventLoop loop_;
};
