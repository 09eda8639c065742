// Times the main window's call table on a long call list: a refresh until the
// first paint, and End until the last row shows, each against reading the
// same rows through the bare cursor on the same connection in the same run.
// Its own private server holds the generated calls.
//   call_table_bench [ROWS]
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <vector>

#include <QApplication>
#include <QKeyEvent>
#include <QSqlError>
#include <QTest>

#include "common/private_mariadb.h"
#include "esl/esl_object_manager.h"
#include "generated_calls.h"
#include "median.h"
#include "signed_in_database.h"
#include "viewer/database/db_data.h"
#include "viewer/database/optimal_sql_select_cursor.h"
#include "viewer/windows/main_window.h"
#include "viewer/windows/pemtor_table.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr long kDefaultRows = 100000;
constexpr int kRuns = 5;
// Both targets are only printed with the results; the exit status does not depend on them.
constexpr double kRefreshTarget = 1.3;
constexpr double kEndTarget = 1.5;
// An upper limit: the wait ends as soon as the window is visible.
constexpr int kSettleWaitMs = 60000;

// Median milliseconds of the timed part; prepare runs untimed before each.
double timeMs(const std::function<void()>& prepare, const std::function<void()>& timed)
{
    std::vector<double> runs;
    for (int run = 0; run < kRuns; ++run)
    {
        // Whatever prepare does stays outside the clock, so the work that resets the state for a
        // run does not count.
        prepare();
        const Clock::time_point start = Clock::now();
        timed();
        runs.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    return bench::median(runs);
}

// Reads the cells of the rows as text, as painting them would.
size_t readRows(Pemtor::OptimalSqlSelectCursor& cursor, int first, int last)
{
    size_t characters = 0;
    // Both ends are inclusive, and the row count cuts the range short: asking for rows 0 to 29 of
    // a 12-row list reads 12 rows.
    for (int row = first; row <= last && row < cursor.rowCount(); ++row)
        for (int column = 0; column < cursor.columnCount(); ++column)
            characters += static_cast<size_t>(cursor.data(cursor.index(row, column)).toString().size());
    return characters;
}

void report(const char* what, double windowMs, double bareMs, double target)
{
    std::printf("%s: window %.1f ms, bare cursor %.1f ms, ratio %.2f (target <= %.1f)\n", what, windowMs, bareMs,
                windowMs / bareMs, target);
}

int run(long rows)
{
    Private_MariaDB server;
    if (server.port() == 0 || !fillCalls(server, rows, "call_table_bench"))
    {
        std::fprintf(stderr, "call_table_bench: no server\n%s", server.output().c_str());
        return 1;
    }
    Signed_In_Database::Options options;
    options.server = &server;
    Signed_In_Database session(options);
    if (!session.ready() || !session.waitForRights())
    {
        std::fprintf(stderr, "call_table_bench: %s\n", session.ready() ? "no rights" : session.failure().c_str());
        return 1;
    }
    // Declared after the session, so it is destroyed first, while its connection still exists.
    Pemtor::MainWindow window;
    // Nothing here calls show; qWaitFor processes events while it waits, which lets the window
    // appear.
    if (!QTest::qWaitFor([&] { return window.isVisible(); }, kSettleWaitMs))
    {
        std::fprintf(stderr, "call_table_bench: the window did not show\n");
        return 1;
    }
    auto* table = window.findChild<PemtorTable*>("_table");
    // Taking the statement from the table's own cursor makes the bare cursor run the very same
    // query.
    const QString statement = table->sqlCursor()->statement();
    // rowAt gives the row at the viewport's lowest pixel, which is a count only while the table is
    // scrolled to the top: row 29 there means 30 visible rows. It gives -1 where no row lies,
    // hence 0 here and the std::max calls below.
    const int visibleRows = table->rowAt(table->viewport()->height() - 1) + 1;

    const double refreshMs = timeMs([] {},
                                    [&] {
                                        window.refresh();
                                        // repaint paints before it returns, so the painting falls
                                        // inside the timed part; update would only schedule it.
                                        table->viewport()->repaint();
                                    });
    size_t characters = 0;
    const double bareRefreshMs = timeMs([] {},
                                        [&] {
                                            // Created inside the timed part so that the query
                                            // counts here as it does in the window's refresh. No
                                            // fetchMore follows, because only the first screen of
                                            // rows is read.
                                            Pemtor::OptimalSqlSelectCursor cursor(statement, QSqlDatabase());
                                            cursor.select();
                                            characters += readRows(cursor, 0, std::max(visibleRows, 1) - 1);
                                        });

    table->setFocus();
    // The untimed refresh reloads the list before each run, so that End does not start from the
    // state the previous End left.
    const double endMs = timeMs([&] { window.refresh(); },
                                [&] {
                                    QKeyEvent end(QEvent::KeyPress, Qt::Key_End, Qt::NoModifier);
                                    // sendEvent returns only after the table has handled the key,
                                    // and it leaves the event with the caller, so one on the stack
                                    // will do.
                                    QApplication::sendEvent(table, &end);
                                    table->viewport()->repaint();
                                });
    const int lastRow = table->currentRow();
    Pemtor::OptimalSqlSelectCursor bare(statement, QSqlDatabase());
    const double bareEndMs =
        timeMs([&] { bare.select(); },
               [&] {
                   while (bare.canFetchMore())
                       bare.fetchMore();
                   // Reads the last screen only: with 100000 rows and 30 visible, rows 99970 to
                   // 99999. The loop above must finish first, as rowCount grows with each fetch.
                   characters += readRows(bare, bare.rowCount() - std::max(visibleRows, 1), bare.rowCount() - 1);
               });

    std::printf("rows: %d in the table, %d by the bare cursor; %d rows visible (%zu characters read)\n", lastRow + 1,
                bare.rowCount(), visibleRows, characters);
    report("refresh to first paint", refreshMs, bareRefreshMs, kRefreshTarget);
    report("End to the last row", endMs, bareEndMs, kEndTarget);
    window.close();
    // Success means that End reached the last row the bare cursor found; currentRow counts from 0,
    // hence the 1 added.
    return lastRow + 1 == bare.rowCount() ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    const long rows = argc > 1 ? std::atol(argv[1]) : kDefaultRows;
    if (rows <= 0)
    {
        std::fprintf(stderr, "usage: call_table_bench [ROWS]\n");
        return 2;
    }
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // Unlike the platform above, this replaces a value the caller has set.
    setenv("YORVEL_SOUND", "sound=no", 1);
    ESL_Object_Manager::init();
    int status = 1;
    {
        QApplication application(argc, argv);
        // Without this, closing the last window would make Qt ask the application to quit.
        application.setQuitOnLastWindowClosed(false);
        status = run(rows);
        ESL_Object_Manager::term();
    }
    return status;
}
