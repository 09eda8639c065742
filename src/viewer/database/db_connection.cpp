#include "viewer/database/db_connection.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include "esl/esl_debug_group.h"
#include "esl/esl_exception.h"
#include "qjnet/proxy/pipe_qjn_proxy.h"
#include "qjnet/proxy/private_socket_path.h"
#include "viewer/translatable_string.h"
#include "viewer/user_messages.h"

ESL_DEBUG_GROUP(db_connection)

QString DBConnection::socketPath;
PipeQJN_Proxy* DBConnection::proxy = nullptr;

namespace {

constexpr const char* kDriverName = "QMYSQL";
// The QJ system's database port, reached through the tunnel.
constexpr const char* kProxyDestination = "qj:0;port:3306";
constexpr const char* kVersionTable = "version";
// Older schemas lack what the call list reads.
constexpr int kLowestAcceptedVersion = 112;

void showIncompatibleVersion(const QString& version)
{
    Pemtor::criticalMessage(Pemtor::translate(tsDatabaseIncompatible).arg(version));
}

// The path is private to this user and made from the first login only:
// every later open in the process reuses it.
void keepSocketPath(const QString& socketName)
{
    if (DBConnection::socketPath.isEmpty())
        DBConnection::socketPath =
            QString::fromLocal8Bit(Private_Socket_Path::for_login(socketName.toUtf8().constData()).c_str());
}

// The reason names the socket folder or path and what is wrong with it: the
// user is the one who can mend it. Another instance of the same login may
// listen at the path asked for: the proxy then takes one of its own.
bool startProxy(const QString& socketName)
{
    try
    {
        keepSocketPath(socketName);
        DBConnection::proxy =
            pipe2qjn_proxy_create(kProxyDestination, DBConnection::socketPath.toLocal8Bit().constData());
        return true;
    }
    catch (const ESL_Exception& e)
    {
        ESL_DEBUG_PRINT(0, "pipe2qjn_proxy_create failed, %s\n", e.message());
        Pemtor::criticalMessage(Pemtor::translate(tsDatabaseProxyFailed).arg(QString::fromLocal8Bit(e.message())));
        return false;
    }
}

bool checkVersion(QSqlDatabase& db)
{
    QSqlQuery query(db);
    if (!query.exec(QString("SELECT * FROM %1").arg(kVersionTable)))
    {
        DBConnection::traceError();
        Pemtor::criticalMessage(Pemtor::translate(tsLoginFailed));
        return false;
    }
    // A NULL arrives valid but null in Qt 6; it carries no version either.
    const QVariant value = query.next() ? query.value(0) : QVariant();
    if (!value.isValid() || value.isNull())
    {
        ESL_DEBUG_PRINT(0, "DBConnection::open(): Failed to read the database version number from the %s table\n",
                        kVersionTable);
        showIncompatibleVersion("0");
        return false;
    }
    const int version = value.toInt();
    if (version < kLowestAcceptedVersion)
    {
        ESL_DEBUG_PRINT(
            0,
            "DBConnection::open(): Database version is %d, but the automatic call recording viewer supports "
            "versions >= %d\n",
            version, kLowestAcceptedVersion);
        showIncompatibleVersion(QString::number(version));
        return false;
    }
    return true;
}

} // namespace

bool DBConnection::open(const QString& socketName, const QString& databaseName, const QString& userName,
                        const QString& password)
{
    close();
    QSqlDatabase db = QSqlDatabase::addDatabase(kDriverName);
    if (!db.isValid())
    {
        ESL_DEBUG_PRINT(0, "%s driver not loaded\n", kDriverName);
        Pemtor::criticalMessage(Pemtor::translate(tsDriverNotLoaded).arg(kDriverName));
        return false;
    }
    if (!startProxy(socketName))
        return false;
    db.setHostName("localhost");
    db.setDatabaseName(databaseName);
    db.setConnectOptions(QString("UNIX_SOCKET=%1").arg(QString::fromLocal8Bit(proxy->socket_path().c_str())));
    if (!db.open(userName, password))
    {
        traceError();
        Pemtor::criticalMessage(Pemtor::translate(tsLoginFailed));
        return false;
    }
    return checkVersion(db);
}

void DBConnection::close()
{
    const QString name = QLatin1String(QSqlDatabase::defaultConnection);
    if (QSqlDatabase::contains(name))
    {
        {
            QSqlDatabase db = QSqlDatabase::database(name, false);
            if (db.isOpen())
                db.close();
        }
        QSqlDatabase::removeDatabase(name);
    }
    if (proxy)
    {
        pipe2qjn_proxy_close(proxy);
        proxy = nullptr;
    }
}

void DBConnection::traceError()
{
    // The open flag retries a closed connection with its stored settings, which
    // hold no password: after a refused log-in the error logged is the retry's.
    const QSqlError error = QSqlDatabase::database(QLatin1String(QSqlDatabase::defaultConnection), true).lastError();
    if (error.type() == QSqlError::NoError)
    {
        ESL_DEBUG_PRINT(0, "DBConnection::traceError(): Cannot show the error explanation because db->lastError() = "
                           "QSqlError::None\n");
        return;
    }
    ESL_DEBUG_PRINT(0, "DBConnection::traceError(): The database reported an error:\n\t%s\n\t%s\n",
                    error.databaseText().toLocal8Bit().constData(), error.driverText().toLocal8Bit().constData());
}
