// The test peer as a process on the QJ system's default ports, for the QJ
// connection's tests: its own loopback address 127.0.0.N (the first N free,
// so tests running side by side do not meet), a temporary copy of the sample
// users, its control input and what it reports.
#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

#include "common/temp_folder.h"

class QJ_Connection_Peer
{
public:
    struct Options
    {
        // Extra users as JSON objects in the form of users.json's entries.
        QStringList extraUsers;
        // The private MariaDB's socket, for removing recordings; empty for none.
        QString mysqlSocket;
        int mysqlPort = 0;
        // The file service's block size; 0 keeps the peer's default.
        int blockSize = 0;
    };

    QJ_Connection_Peer() : QJ_Connection_Peer(Options()) {}
    explicit QJ_Connection_Peer(const Options& options);
    ~QJ_Connection_Peer();
    QJ_Connection_Peer(const QJ_Connection_Peer&) = delete;
    QJ_Connection_Peer& operator=(const QJ_Connection_Peer&) = delete;

    // Empty when the peer did not start; failure() then says why.
    const QString& address() const { return address_; }
    const QString& failure() const { return failure_; }
    const std::string& folder() const { return folder_.path(); }

    // Sends one control command and waits until the peer reports a line
    // that begins with echo (the command's own report).
    bool command(const QString& line, const QString& echo);
    // Every line the peer reported so far.
    QStringList lines();
    // Waits until a line that begins with prefix is reported; false when none
    // came before the peer stopped answering for a while.
    bool waitForLine(const QString& prefix);
    // The lines reported so far that begin with prefix.
    int countLines(const QString& prefix);

private:
    bool writeUsers(const Options& options);
    bool start(const Options& options, int hostPart);
    void readAvailable();

    Temp_Folder folder_{"pemtor-qjc-"};
    QProcess process_;
    QString address_;
    QString failure_;
    QStringList lines_;
    QByteArray pending_;
};
