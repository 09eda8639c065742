// Times reading the whole call list, every row and column, through the call
// list's cursor as the viewer reads it (over the secure tunnel and the local
// socket proxy) against the same cursor on a direct connection to the
// server's loopback port. Its own private server holds the generated calls;
// the test peer relays its database port to it.
//   call_list_bench [ROWS]
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>

#include <QApplication>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

#include "common/private_mariadb.h"
#include "esl/esl_object_manager.h"
#include "generated_calls.h"
#include "median.h"
#include "signed_in_database.h"
#include "viewer/database/db_call_data.h"
#include "viewer/database/optimal_sql_select_cursor.h"
#include "viewer/database/viewer_columns.h"
#include "viewer/session/recording_access.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr long kDefaultRows = 100000;
// The runs of one side follow each other directly, and the median keeps a single slow run from
// deciding the result.
constexpr int kRuns = 5;
// Printed beside the measured ratio only; missing it does not change the exit status.
constexpr double kTargetRatio = 1.3;
constexpr const char* kDirectConnection = "call_list_bench_direct";

// Reads every cell as the call table would show it; the sum keeps the reads.
long readAll(Pemtor::OptimalSqlSelectCursor& cursor, size_t* characters)
{
    // A failed select yields -1, which callers tell from an empty list's 0.
    if (!cursor.select())
    {
        std::fprintf(stderr, "call_list_bench: %s\n", cursor.lastError().text().toLocal8Bit().constData());
        return -1;
    }
    // The model may load its rows in batches, so all of them are fetched before rowCount is taken;
    // otherwise only the loaded part would be read.
    while (cursor.canFetchMore())
        cursor.fetchMore();
    const int rows = cursor.rowCount();
    const int columns = cursor.columnCount();
    for (int row = 0; row < rows; ++row)
    {
        for (int column = 0; column < columns; ++column)
            *characters += static_cast<size_t>(cursor.data(cursor.index(row, column)).toString().size());
    }
    return rows;
}

struct Timing
{
    // Stays -1 until a run succeeds, so a Timing that was never filled also reads as failed.
    long rows = -1;
    double medianMs = 0;
};

// Runs stop at the first failure, leaving rows at -1 and medianMs at 0. The character total adds
// up over the runs, so five runs print five times the size of one reading.
Timing timeRuns(const QString& statement, const QSqlDatabase& db)
{
    std::vector<double> runs;
    Timing timing;
    size_t characters = 0;
    for (int run = 0; run < kRuns; ++run)
    {
        // A new cursor for each run keeps rows fetched earlier out of it. It is built before the
        // clock starts; the select inside readAll is timed.
        Pemtor::OptimalSqlSelectCursor cursor(statement, db);
        const Clock::time_point start = Clock::now();
        timing.rows = readAll(cursor, &characters);
        runs.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        if (timing.rows < 0)
            return timing;
    }
    timing.medianMs = bench::median(runs);
    std::printf("  (%zu characters read)\n", characters);
    return timing;
}

QSqlDatabase openDirect(const Signed_In_Database& session, const Private_MariaDB& server)
{
    QSqlDatabase db = QSqlDatabase::addDatabase("QMYSQL", kDirectConnection);
    // The numeric address makes the MySQL client use TCP; "localhost" would make it choose a Unix
    // socket on Unix systems.
    db.setHostName("127.0.0.1");
    db.setPort(server.port());
    db.setDatabaseName("messagerecording");
    // A failed open is only reported here; the closed connection is still returned, and the caller
    // checks isOpen.
    if (!db.open(session.mysqlUser(), session.mysqlPassword()))
        std::fprintf(stderr, "call_list_bench: direct: %s\n", db.lastError().text().toLocal8Bit().constData());
    return db;
}

// Demo's statement: every right, newest first.
QString demoStatement()
{
    Pemtor::DBCallData callData;
    callData.setSort({{Pemtor::VC_CALL_TIME, 1}});
    return callData.getQuery();
}

int run(long rows)
{
    // Declared before the session, which holds a pointer to it through the options, so it is
    // destroyed after the session.
    Private_MariaDB server;
    if (server.port() == 0)
    {
        std::fprintf(stderr, "call_list_bench: no server\n%s", server.output().c_str());
        return 1;
    }
    if (!fillCalls(server, rows, "call_list_bench"))
        return 1;
    Signed_In_Database::Options options;
    options.server = &server;
    Signed_In_Database session(options);
    if (!session.ready() || !session.waitForRights())
    {
        std::fprintf(stderr, "call_list_bench: %s\n", session.ready() ? "no rights" : session.failure().c_str());
        return 1;
    }
    const QString statement = demoStatement();
    std::printf("statement: %s\n", statement.toUtf8().constData());
    // The default-constructed QSqlDatabase names no connection of its own, which leaves the cursor
    // on the session's connection.
    const Timing tunnel = timeRuns(statement, QSqlDatabase());
    int status = 1;
    {
        // This block ends the life of the direct handle before removeDatabase, since Qt warns
        // about a connection still in use when it is removed.
        const QSqlDatabase direct = openDirect(session, server);
        const Timing plain = direct.isOpen() ? timeRuns(statement, direct) : Timing();
        if (tunnel.rows >= 0 && plain.rows >= 0)
        {
            // With 260 ms through the tunnel and 200 ms direct the ratio is 1.30, just on target.
            // Status 0 means that both sides were measured.
            const double ratio = tunnel.medianMs / plain.medianMs;
            std::printf("rows: %ld (tunnel) %ld (direct)\n", tunnel.rows, plain.rows);
            std::printf("through the tunnel: %.1f ms, direct: %.1f ms (median of %d)\n", tunnel.medianMs,
                        plain.medianMs, kRuns);
            std::printf("ratio: %.2f (target <= %.1f)\n", ratio, kTargetRatio);
            status = 0;
        }
    }
    QSqlDatabase::removeDatabase(kDirectConnection);
    return status;
}

} // namespace

int main(int argc, char** argv)
{
    // atol gives 0 for text that is no number, so "abc" ends in the usage message just as 0 or a
    // negative count does.
    const long rows = argc > 1 ? std::atol(argv[1]) : kDefaultRows;
    if (rows <= 0)
    {
        std::fprintf(stderr, "usage: call_list_bench [ROWS]\n");
        return 2;
    }
    // The last argument 0 keeps a platform the caller has already set. Qt reads the variable when
    // the application is constructed, so it must be set before that.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    ESL_Object_Manager::init();
    int status = 1;
    {
        QApplication application(argc, argv);
        status = run(rows);
        // By now run has returned and its server, session and cursors are gone, while the
        // application still exists.
        ESL_Object_Manager::term();
    }
    return status;
}
