// The other instance (the platform_other_process program) run by a test:
// started with a command, answered and read line by line.
#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

class OtherProcess
{
public:
    explicit OtherProcess(const QStringList& arguments);
    // Kills the process if it still runs.
    ~OtherProcess();
    OtherProcess(const OtherProcess&) = delete;
    OtherProcess& operator=(const OtherProcess&) = delete;

    // The next line of output; empty when none came in time.
    QString readLine();
    void writeLine(const QString& line);
    // The exit status once it ended, or -1.
    int finish();
    // Kills it and waits until it is gone, so that its pid is free.
    void kill();

private:
    QProcess process_;
};
