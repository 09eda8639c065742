// The viewer's one recordings database connection: Qt's default connection
// with the MySQL driver, reached through a local socket proxy that relays to
// the QJ system's database port over the secure tunnel.
#pragma once

#include <QString>

class PipeQJN_Proxy;

class DBConnection
{
public:
    DBConnection() = delete;

    // Closes what an earlier attempt left, starts the proxy, signs in to the
    // database and checks its schema version. Every failure has been shown or
    // logged when this returns false.
    static bool open(const QString& socketName, const QString& databaseName, const QString& userName,
                     const QString& password);
    // Closes and unregisters the default connection, then stops the proxy;
    // does nothing when neither exists.
    static void close();
    // Logs the default connection's last error.
    static void traceError();

    // Empty until the first open fills it with the private socket path of
    // that open's login; later opens in the process ask for it again. The
    // proxy listens there unless another instance does (its socket_path()
    // tells, and reaches the driver).
    static QString socketPath;
    // The running proxy, null when there is none; released only through close.
    static PipeQJN_Proxy* proxy;
};
