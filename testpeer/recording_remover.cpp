/*
 * Deletes a recording's row over a short-lived MySQL connection and, if a row went, the files as
 * well. remove runs the steps in order and prints the outcome. delete_row opens and drops a
 * uniquely named Qt connection within the call, so the name counter is the only state that calls
 * share here.
 */
#include "recording_remover.h"

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <string>

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

#include "peer_context.h"

namespace {

// Each removal uses a connection of its own: the RPC workers call from
// several threads, and a Qt connection belongs to the thread that made it.
QString new_connection_name()
{
    // Atomic, so calls at the same moment get different names; the first is testpeer-remove-1.
    static std::atomic<int> counter{0};
    return QStringLiteral("testpeer-remove-%1").arg(++counter);
}

} // namespace

bool Recording_Remover::remove(ESL_INT64 crid) const
{
    context_->faults.stall();
    const bool removed = delete_row(crid);
    // The row goes first: when the database refuses, the files stay and the recording is still
    // whole.
    if (removed)
        delete_files(crid);
    std::printf("remove recording %lld: %s\n", static_cast<long long>(crid), removed ? "removed" : "not removed");
    std::fflush(stdout);
    return removed;
}

bool Recording_Remover::delete_row(ESL_INT64 crid) const
{
    const Testpeer_Options& options = context_->options;
    const QString name = new_connection_name();
    bool removed = false;
    {
        QSqlDatabase database = QSqlDatabase::addDatabase("QMYSQL", name);
        database.setDatabaseName(QString::fromStdString(context_->users.database_name()));
        database.setUserName(QString::fromStdString(context_->users.admin_user()));
        database.setPassword(QString::fromStdString(context_->users.admin_password()));
        // A socket path takes precedence; host and port count only without one.
        if (!options.mysql_socket.empty())
        {
            database.setConnectOptions("UNIX_SOCKET=" + QString::fromStdString(options.mysql_socket));
        }
        else
        {
            database.setHostName(QString::fromStdString(options.mysql_host));
            database.setPort(options.mysql_port);
        }
        if (database.open())
        {
            // The text holds only a number.
            QSqlQuery query(database);
            // A DELETE that matches no row succeeds too, so the affected count decides: an unknown
            // CRID gives 0 rows and false.
            removed = query.exec("DELETE FROM `Call` WHERE CRID = " + QString::number(static_cast<qlonglong>(crid))) &&
                      query.numRowsAffected() > 0;
        }
        else
        {
            std::fprintf(stderr, "pemtor-testpeer: database: %s\n", database.lastError().text().toUtf8().constData());
        }
        database.close();
    }
    // Qt wants no object using a connection when it is removed, which is why the block above ends
    // the lives of query and database first.
    QSqlDatabase::removeDatabase(name);
    return removed;
}

void Recording_Remover::delete_files(ESL_INT64 crid) const
{
    // Recording 42 has the stem <data_folder>/recordings/42. Both endings are tried, and a file
    // that is not there changes nothing.
    const std::string stem =
        context_->options.data_folder + "/recordings/" + std::to_string(static_cast<long long>(crid));
    ::unlink((stem + ".rrtp").c_str());
    ::unlink((stem + ".chat").c_str());
}
