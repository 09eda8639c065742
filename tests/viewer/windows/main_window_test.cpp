// The call list window signed in over the test peer and a private MariaDB:
// what each sample user sees, sorting, filters, refresh keys, rights changes
// from the peer and the ends of a session.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QSplitter>
#include <QSqlRecord>
#include <QStackedWidget>
#include <QTest>
#include <set>

#include "made_up_time_zone.h"
#include "scoped_time_zone.h"
#include "signed_in_window.h"
#include "viewer/database/optimal_sql_select_cursor.h"
#include "viewer/database/viewer_columns.h"
#include "viewer/session/qj_connection.h"
#include "viewer/translatable_string.h"
#include "viewer/windows/main_window.h"
#include "viewer/windows/message_boxes.h"
#include "viewer/windows/pemtor_table.h"

namespace {

using Pemtor::translate;

constexpr int kWaitMs = 20000;

QString labelText(Signed_In_Window& w)
{
    return w.child<QLabel>("_noTableLabel")->text();
}

// The table counts as shown when its page is on top of the stack and it has a cursor; the page
// alone could be current with nothing selected from the database.
bool tableShown(Signed_In_Window& w)
{
    auto* stack = w.child<QStackedWidget>("_tableWidgetStack");
    return stack->currentWidget() == w.child<QWidget>("_tablePage") && w.table().sqlCursor();
}

bool playEnabled(Signed_In_Window& w)
{
    return w.child<QWidget>("_playButton")->isEnabled();
}

QVariant cell(PemtorTable& table, int row, int column)
{
    return table.model()->index(row, column).data();
}

// The middle of a stretched check box is outside its clickable part.
void clickBox(QCheckBox* box)
{
    QTest::mouseClick(box, Qt::LeftButton, Qt::KeyboardModifiers(), QPoint(4, box->height() / 2));
}

// The click lands 4 pixels inside the section's left edge. sectionViewportPosition() already
// allows for horizontal scrolling, so the point fits the header's viewport.
void clickHeader(PemtorTable& table, int column)
{
    QHeaderView* header = table.horizontalHeader();
    QTest::mouseClick(header->viewport(), Qt::LeftButton, Qt::KeyboardModifiers(),
                      QPoint(header->sectionViewportPosition(column) + 4, header->height() / 2));
}

// The first row whose column reads as the value; -1 when none.
int findRow(PemtorTable& table, int column, bool value)
{
    for (int row = 0; row < table.numRows(); ++row)
        if (cell(table, row, column).toBool() == value)
            return row;
    return -1;
}

// One sample login and the count of recordings it sees; a negative count selects the frozen branch
// of the test, where no table is expected.
struct Sample_User
{
    const char* login;
    int rows; // testpeer/README.md; -1: frozen
};

class SampleUserTest : public ::testing::TestWithParam<Sample_User>
{};

TEST_P(SampleUserTest, SeesTheirRecordingsNewestFirst)
{
    const Sample_User& user = GetParam();
    Signed_In_Window::Options options;
    options.login = user.login;
    Signed_In_Window w(options);
    ASSERT_TRUE(w.ready()) << w.failure();
    ASSERT_TRUE(w.window().isVisible());
    EXPECT_EQ(w.window().windowTitle(),
              QString("Automatic recording - %1 [%2]").arg(user.login, w.session().peer().address()));
    // A frozen user gets the no-permission label in place of the table, with filter and play
    // button off. The return keeps the test from reaching for a cursor.
    if (user.rows < 0)
    {
        EXPECT_EQ(labelText(w), translate(::tsNoAccessPermission));
        EXPECT_FALSE(w.child<QGroupBox>("_filterGroupBox")->isEnabled());
        EXPECT_FALSE(playEnabled(w));
        EXPECT_TRUE(w.boxes().empty());
        return;
    }
    EXPECT_TRUE(tableShown(w));
    PemtorTable& table = w.table();
    ASSERT_EQ(table.readAllRows(), user.rows);
    // Neighbours are compared from row 1 on; equal times pass, so calls of the same second may
    // stand in either order.
    for (int row = 1; row < table.numRows(); ++row)
        EXPECT_GE(cell(table, row - 1, Pemtor::VC_CALL_TIME).toDateTime(),
                  cell(table, row, Pemtor::VC_CALL_TIME).toDateTime())
            << "row " << row;
    EXPECT_EQ(table.currentRow(), 0);
    EXPECT_TRUE(w.table().isColumnHidden(Pemtor::VC_IS_EMERGENCY));
    EXPECT_FALSE(w.table().isColumnHidden(Pemtor::VC_GROUP_NAME));
    EXPECT_EQ(w.boxes(), std::vector<QString>());
}

INSTANTIATE_TEST_SUITE_P(Users, SampleUserTest,
                         ::testing::Values(Sample_User{"demo", 49}, Sample_User{"olga", 6}, Sample_User{"paul", 14},
                                           Sample_User{"nils", -1}),
                         [](const ::testing::TestParamInfo<Sample_User>& info) {
                             return std::string(info.param.login);
                         });

TEST(MainWindowTest, HeaderClicksPutTheirColumnFirst)
{
    Signed_In_Window w;
    ASSERT_TRUE(w.ready()) << w.failure();
    PemtorTable& table = w.table();
    struct Click
    {
        int column;
        const char* orderBy;
        Qt::SortOrder indicator;
    };
    // The order of the clicks matters, since each builds on the one before. The first puts
    // Duration in front of CallTime, the second turns Duration round, and the third brings
    // CallTime to the front while Duration keeps its ASC as second key.
    const Click clicks[] = {
        {Pemtor::VC_DURATION, "Duration DESC, CallTime DESC", Qt::DescendingOrder},
        {Pemtor::VC_DURATION, "Duration ASC, CallTime DESC", Qt::AscendingOrder},
        {Pemtor::VC_CALL_TIME, "CallTime DESC, Duration ASC", Qt::DescendingOrder},
    };
    for (const Click& click : clicks)
    {
        clickHeader(table, click.column);
        ASSERT_TRUE(table.sqlCursor());
        EXPECT_TRUE(table.sqlCursor()->statement().endsWith(QString(" ORDER BY ") + click.orderBy))
            << table.sqlCursor()->statement().toStdString();
        EXPECT_EQ(table.horizontalHeader()->sortIndicatorSection(), click.column);
        EXPECT_EQ(table.horizontalHeader()->sortIndicatorOrder(), click.indicator);
        const int first = click.column;
        const int second = first == Pemtor::VC_DURATION ? Pemtor::VC_CALL_TIME : Pemtor::VC_DURATION;
        // Looks at the first key alone: "Duration ASC, CallTime DESC" does not start with
        // "Duration DESC", so it gives false although DESC occurs later.
        const bool firstDescending =
            QString(click.orderBy).startsWith(QString(Pemtor::viewerColumns[first].field) + " DESC");
        ASSERT_EQ(table.readAllRows(), 49);
        for (int row = 1; row < table.numRows(); ++row)
        {
            const QVariant above = cell(table, row - 1, first);
            const QVariant below = cell(table, row, first);
            // Turns the comparison into a sign: durations 30 above 20 give 1, which is right for a
            // descending list, and 20 above 30 give -1. Equal or not comparable values give 0 and
            // pass.
            const int order = QVariant::compare(above, below) == QPartialOrdering::Less      ? -1
                              : QVariant::compare(above, below) == QPartialOrdering::Greater ? 1
                                                                                             : 0;
            EXPECT_TRUE(order == 0 || order == (firstDescending ? 1 : -1)) << click.orderBy << " row " << row;
            // Within equal durations the second key decides, and it is CallTime DESC in both
            // Duration cases. Ties in CallTime are not checked further.
            if (order == 0 && second == Pemtor::VC_CALL_TIME)
            {
                EXPECT_GE(cell(table, row - 1, second).toDateTime(), cell(table, row, second).toDateTime());
            }
        }
    }
    // Outside the columns nothing changes.
    const QString before = table.sqlCursor()->statement();
    w.window().sort(8);
    w.window().sort(-1);
    EXPECT_EQ(table.sqlCursor()->statement(), before);
}

TEST(MainWindowTest, FilterEditsHideTheTableUntilARefresh)
{
    Signed_In_Window w;
    ASSERT_TRUE(w.ready()) << w.failure();
    w.window().activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w.window()));
    auto* refreshButton = w.child<QPushButton>("_refreshButton");
    const char* const boxes[] = {"_fromCheckBox",     "_toCheckBox",    "_agentCheckBox",
                                 "_acdGroupCheckBox", "_callsCheckBox", "_webChatsCheckBox"};
    for (const char* name : boxes)
    {
        // Each round starts from a fresh table; otherwise the label left by the previous box would
        // satisfy the checks.
        QTest::mouseClick(refreshButton, Qt::LeftButton);
        ASSERT_TRUE(tableShown(w)) << name;
        auto* box = w.child<QCheckBox>(name);
        clickBox(box);
        // The second click brings the box back to its old state, yet the table stays hidden: an
        // edit counts, not a difference from the shown filter. It also leaves the filters
        // unchanged for the next round.
        clickBox(box);
        EXPECT_FALSE(tableShown(w)) << name;
        EXPECT_EQ(labelText(w), translate(::tsFilterChanged)) << name;
    }
    EXPECT_FALSE(w.child<QDateTimeEdit>("_fromDateTimeEdit")->isEnabled());
    EXPECT_FALSE(w.child<QComboBox>("_agentComboBox")->isEnabled());

    // Calls off leaves the chats; F5 refreshes.
    clickBox(w.child<QCheckBox>("_callsCheckBox"));
    QTest::keyClick(&w.window(), Qt::Key_F5);
    ASSERT_TRUE(tableShown(w));
    EXPECT_EQ(w.table().readAllRows(), 2);
    // -1 means that no row is a call: the media type is false for calls and true for chats.
    EXPECT_EQ(findRow(w.table(), Pemtor::VC_MEDIA_TYPE, false), -1);

    // "<empty>" as the user: the calls without a current user; Ctrl+R.
    clickBox(w.child<QCheckBox>("_callsCheckBox"));
    // Calls go on again and chats off, so the 5 rows below are calls alone, and the agent box
    // makes the chosen user count.
    clickBox(w.child<QCheckBox>("_webChatsCheckBox"));
    clickBox(w.child<QCheckBox>("_agentCheckBox"));
    auto* users = w.child<QComboBox>("_agentComboBox");
    ASSERT_TRUE(users->isEnabled());
    ASSERT_EQ(users->itemText(0), "<empty>");
    users->setCurrentIndex(0);
    QTest::keyClick(&w.window(), Qt::Key_R, Qt::ControlModifier);
    ASSERT_TRUE(tableShown(w));
    EXPECT_EQ(w.table().readAllRows(), 5);

    // The key of the other platform's refresh text works as well.
    clickBox(w.child<QCheckBox>("_toCheckBox"));
    clickBox(w.child<QCheckBox>("_toCheckBox"));
    ASSERT_FALSE(tableShown(w));
    QTest::keyClick(&w.window(), Qt::Key_R, Qt::MetaModifier);
    EXPECT_TRUE(tableShown(w));
}

// The clocks jump from 00:00 to 01:00 today. Standard time is set behind UTC
// so that it is about noon now: the test's today is the window's, however
// long the start.
TEST(MainWindowTest, DefaultDatesAreTheSecondsTheClocksShowToday)
{
    const QDateTime utcNow = QDateTime::currentDateTimeUtc();
    // Worked through: at 15:20 UTC this gives (15 + 12) % 24 = 3, so standard time is 12:20 on the
    // same date. At 05:20 UTC it gives 17, and standard time is 12:20 on the day before, which is
    // why today is taken from the shifted time.
    const int westHours = (utcNow.time().hour() + 12) % 24;
    const QDate today = utcNow.addSecs(-westHours * 3600).date();
    // Set before the window is made, since the window takes its default dates on the way up, and
    // declared before it, so that the zone outlasts it.
    const Scoped_Time_Zone zone(summerTimeRule(today, true, "0", westHours).c_str());
    Signed_In_Window w;
    ASSERT_TRUE(w.ready()) << w.failure();
    const QString day = today.toString(Qt::ISODate);
    EXPECT_EQ(w.child<QDateTimeEdit>("_fromDateTimeEdit")->text().toStdString(), (day + " 01:00:00").toStdString());
    EXPECT_EQ(w.child<QDateTimeEdit>("_toDateTimeEdit")->text().toStdString(), (day + " 23:59:59").toStdString());

    clickBox(w.child<QCheckBox>("_fromCheckBox"));
    clickBox(w.child<QCheckBox>("_toCheckBox"));
    QTest::mouseClick(w.child<QPushButton>("_refreshButton"), Qt::LeftButton);
    ASSERT_TRUE(tableShown(w));
    const QDateTime midnightUtc(today, QTime(0, 0), Qt::UTC);
    const QString from = midnightUtc.addSecs(westHours * 3600).toString("yyyyMMddhhmmss");
    // With westHours 3, the day begins at 03:00:00 UTC. Summer time is one hour nearer to UTC, so
    // 23:59:59 is 2 hours behind: 02:00:00 plus 86399 seconds gives 01:59:59 UTC on the next day.
    const QString to = midnightUtc.addSecs((westHours - 1) * 3600 + 86399).toString("yyyyMMddhhmmss");
    const QString statement = w.table().sqlCursor()->statement();
    EXPECT_TRUE(statement.contains("CallTime >= " + from)) << statement.toStdString();
    EXPECT_TRUE(statement.contains("CallTime <= " + to)) << statement.toStdString();
}

TEST(MainWindowTest, ChatRowsShowTheTranscriptAndCallRowsThePlayer)
{
    Signed_In_Window w;
    ASSERT_TRUE(w.ready()) << w.failure();
    PemtorTable& table = w.table();
    auto* tools = w.child<QWidget>("_toolGroupBox");
    auto* chatView = w.child<QWidget>("_webChatHistoryView");
    const int chat = findRow(table, Pemtor::VC_MEDIA_TYPE, true);
    const int call = findRow(table, Pemtor::VC_MEDIA_TYPE, false);
    ASSERT_GE(chat, 0);
    ASSERT_GE(call, 0);
    table.setCurrentCell(chat, 1);
    EXPECT_TRUE(tools->isHidden());
    EXPECT_FALSE(chatView->isHidden());
    table.setCurrentCell(call, 1);
    EXPECT_FALSE(tools->isHidden());
    EXPECT_TRUE(chatView->isHidden());
    EXPECT_TRUE(playEnabled(w));

    // An empty result leaves no current row: the chat view shows.
    auto* from = w.child<QDateTimeEdit>("_fromDateTimeEdit");
    clickBox(w.child<QCheckBox>("_fromCheckBox"));
    // A start 50 years ahead lies after the sample calls, so the statement succeeds and returns no
    // rows. The table is still shown, unlike after a filter edit.
    from->setDateTime(QDateTime::currentDateTime().addYears(50));
    QTest::mouseClick(w.child<QPushButton>("_refreshButton"), Qt::LeftButton);
    ASSERT_TRUE(tableShown(w));
    EXPECT_EQ(table.numRows(), 0);
    EXPECT_EQ(table.currentRow(), -1);
    EXPECT_TRUE(tools->isHidden());
    EXPECT_FALSE(chatView->isHidden());
}

TEST(MainWindowTest, RefreshKeepsTheCurrentRow)
{
    Signed_In_Window w;
    ASSERT_TRUE(w.ready()) << w.failure();
    PemtorTable& table = w.table();
    table.setCurrentCell(7, 1);
    // Kept by value across the refresh, which reads the rows anew. The row number alone would not
    // show whether row 7 still holds the same recording.
    const QVariant crid = table.currentRecord()->value("CRID");
    w.window().refresh();
    EXPECT_EQ(table.currentRow(), 7);
    EXPECT_EQ(table.currentRecord()->value("CRID"), crid);
}

TEST(MainWindowTest, RightsChangesFromThePeerAskForARefreshOrFreeze)
{
    Signed_In_Window::Options options;
    options.login = "olga";
    Signed_In_Window w(options);
    ASSERT_TRUE(w.ready()) << w.failure();
    QJ_Connection_Peer& peer = w.session().peer();
    ASSERT_TRUE(peer.command("assignment-update pemtor:olga Support craViewAll", "notified pemtor:olga"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return labelText(w) == translate(::tsPermissionsChanged); }, kWaitMs));
    EXPECT_FALSE(tableShown(w));
    EXPECT_FALSE(playEnabled(w));
    w.window().refresh();
    // olga starts with 6 rows, the count in the sample list above; the wider right for Support has
    // to add some. The new rows come with refresh(), not with the notification.
    EXPECT_GT(w.table().readAllRows(), 6);

    ASSERT_TRUE(peer.command("assignment-delete pemtor:olga Support", "notified pemtor:olga"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return labelText(w) == translate(::tsNoAccessPermission); }, kWaitMs));
    EXPECT_FALSE(w.child<QGroupBox>("_filterGroupBox")->isEnabled());
    EXPECT_FALSE(playEnabled(w));
    EXPECT_TRUE(w.boxes().empty());
}

// One way for a session to end: the test name's suffix, the peer command with the echo passed
// along, and the text of the single box the user sees.
struct Session_End
{
    const char* name;
    const char* command;
    const char* echo;
    TranslatableString text;
};

class SessionEndTest : public ::testing::TestWithParam<Session_End>
{};

TEST_P(SessionEndTest, TellsTheUserOnceAndCloses)
{
    const Session_End& end = GetParam();
    Signed_In_Window w;
    ASSERT_TRUE(w.ready()) << w.failure();
    ASSERT_TRUE(w.session().peer().command(end.command, end.echo));
    ASSERT_TRUE(w.waitUntilClosed());
    // Later notifications and keys find the session ended.
    QTest::qWait(200);
    EXPECT_EQ(w.boxes(), std::vector<QString>{translate(end.text)});
    EXPECT_FALSE(w.session().connection().isLoggedIn());
    EXPECT_EQ(labelText(w), QString());
    EXPECT_EQ(w.child<QComboBox>("_agentComboBox")->count(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Ends, SessionEndTest,
    ::testing::Values(
        Session_End{"ForcedLogout", "forced-logout pemtor:demo", "notified pemtor:demo", ::tsLoggedOutElsewhere},
        Session_End{"UserDeleted", "user-deleted pemtor:demo", "notified pemtor:demo", ::tsAccountDisabled},
        Session_End{"DroppedTunnel", "fault drop-tunnel pemtor:demo", "fault drop-tunnel", ::tsConnectionLost}),
    [](const ::testing::TestParamInfo<Session_End>& info) { return std::string(info.param.name); });

TEST(MainWindowTest, RightsThatNeverArriveCloseTheWindowUnseen)
{
    Signed_In_Window::Options options;
    // The rights are held back and the wait for them is cut to 50 ms, so the test gets to the
    // timeout quickly.
    options.rightsNeverComplete = true;
    options.accessWaitMs = 50;
    Signed_In_Window w(options);
    // ready() is true here even though the window has closed; closed() and isVisible() tell the
    // outcome.
    ASSERT_TRUE(w.ready()) << w.failure();
    EXPECT_TRUE(w.closed());
    EXPECT_FALSE(w.window().isVisible());
    EXPECT_EQ(w.boxes(), std::vector<QString>{translate(::tsLoginFailed)});
    EXPECT_FALSE(w.session().connection().isLoggedIn());
}

TEST(MainWindowTest, ForcedLogoutInsideADatabaseErrorBoxEndsOnce)
{
    // The rename breaks the table for whoever uses the server, so this test runs on one of its
    // own.
    Private_MariaDB server;
    Signed_In_Window::Options options;
    options.server = &server;
    Signed_In_Window w(options);
    ASSERT_TRUE(w.ready()) << w.failure();
    std::string error;
    ASSERT_TRUE(Signed_In_Database::runAsAdmin(server, "RENAME TABLE `Call` TO `CallGone`", &error)) << error;

    // The error box turns the event loop as a modal box would, and the
    // session ends meanwhile.
    std::vector<QString> shown;
    bool logoutSent = false;
    // setMessageBoxPresenter() hands back the presenter it replaces. Passing nullptr takes out the
    // recording one, which goes back in at the end.
    Pemtor::MessageBoxPresenter recording = Pemtor::setMessageBoxPresenter(nullptr);
    Pemtor::setMessageBoxPresenter([&](const Pemtor::MessageBoxRequest& request) {
        shown.push_back(request.text);
        if (request.text == translate(::tsNoResponse) && !logoutSent)
        {
            // Set before the command, because this function is entered again while it waits: the
            // logged-out box arrives inside qWaitFor(). Without the flag a second no-response box
            // would send the logout once more.
            logoutSent = true;
            w.session().peer().command("forced-logout pemtor:demo", "notified pemtor:demo");
            EXPECT_TRUE(QTest::qWaitFor([&] { return w.closed(); }, kWaitMs));
        }
        return 1;
    });
    QTest::mouseClick(w.child<QPushButton>("_refreshButton"), Qt::LeftButton);
    EXPECT_TRUE(w.waitUntilClosed());
    QTest::qWait(200);
    // The lambda holds references to shown and logoutSent, so it must be taken out before they go
    // out of scope.
    Pemtor::setMessageBoxPresenter(recording);
    EXPECT_EQ(shown, (std::vector<QString>{translate(::tsNoResponse), translate(::tsLoggedOutElsewhere)}));
    EXPECT_EQ(w.closeCount(), 1);
}

TEST(MainWindowTest, SelectedEmergencyRowDrawsRed)
{
    Signed_In_Window w;
    ASSERT_TRUE(w.ready()) << w.failure();
    PemtorTable& table = w.table();
    const int emergency = findRow(table, Pemtor::VC_IS_EMERGENCY, true);
    ASSERT_GE(emergency, 0);
    table.setCurrentCell(emergency, 1);
    const QModelIndex index = table.model()->index(emergency, Pemtor::VC_EXTERNAL_PARTY);
    // visualRect() gives viewport coordinates, and grab() paints what is in view, so the row has
    // to be scrolled in first.
    table.scrollTo(index);
    const QRect rect = table.visualRect(index);
    const QImage image = table.viewport()->grab().toImage();
    int red = 0;
    for (int y = rect.top(); y <= rect.bottom(); ++y)
        for (int x = rect.left(); x <= rect.right(); ++x)
        {
            // The grab can have more pixels than the viewport has units: at a scale of 2, an 800
            // wide viewport gives a 1600 wide image, and x = 100 is read at 200.
            const QColor colour = image.pixelColor(x * image.width() / table.viewport()->width(),
                                                   y * image.height() / table.viewport()->height());
            // Strong red with little green and blue counts; the bounds leave room for shades, and
            // more than 10 such pixels are needed so that a stray one proves nothing.
            if (colour.red() > 200 && colour.green() < 80 && colour.blue() < 80)
                ++red;
        }
    EXPECT_GT(red, 10);
}

TEST(MainWindowTest, TableKeysActOnlyWithTheFocus)
{
    Signed_In_Window w;
    ASSERT_TRUE(w.ready()) << w.failure();
    w.window().activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w.window()));
    PemtorTable& table = w.table();
    QSignalSpy pause(&table, &PemtorTable::pauseOrResumeCurrentRecording);
    QSignalSpy play(&table, &PemtorTable::playOrStopCurrentRecording);
    QSignalSpy remove(&table, &PemtorTable::deleteCurrentRecording);
    // The boxes answer No, so nothing is deleted.
    QWidget* const focusWidgets[] = {w.child<QPushButton>("_refreshButton"), &table};
    // The same three keys go first to the button, then to the table. A signal sent in both rounds
    // would count 2, so the expected 1 shows that the focus decides.
    for (QWidget* focus : focusWidgets)
    {
        focus->setFocus();
        ASSERT_EQ(QApplication::focusWidget(), focus);
        for (Qt::Key key : {Qt::Key_Space, Qt::Key_Delete, Qt::Key_Return})
            QTest::keyClick(QApplication::focusWidget(), key);
    }
    EXPECT_EQ(pause.count(), 1);
    EXPECT_EQ(remove.count(), 1);
    EXPECT_EQ(play.count(), 1);
    table.setFocus();
    QTest::keyClick(&table, Qt::Key_End);
    EXPECT_EQ(table.currentRow(), table.numRows() - 1);
    EXPECT_EQ(table.numRows(), 49);
}

// Lays out what the last step changed, as the event loop would before the
// next paint.
void settleLayouts()
{
    // Layout requests that are already posted go first; processEvents() then handles what they set
    // off, such as resizes and scrolling.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QCoreApplication::processEvents();
}

// The row has to fit in whole. In a viewport 400 high, a row 30 high at 380 ends at 410 and fails;
// a current row of -1 fails too.
bool currentRowInView(PemtorTable& table)
{
    const int row = table.currentRow();
    const int top = table.rowViewportPosition(row);
    return row >= 0 && top >= 0 && top + table.rowHeight(row) <= table.viewport()->height();
}

// Walking down the list opens the transcript pane on each chat and the player
// on each call; the pane changes size when its divider moves. The list
// shrinks each time, and the current row must not leave it.
TEST(MainWindowTest, TheCurrentRowStaysInViewWhenThePaneBelowTheListChanges)
{
    Signed_In_Window w;
    ASSERT_TRUE(w.ready()) << w.failure();
    // A fixed size for the window leaves the pane below as the reason for any change in the list's
    // height.
    w.window().resize(900, 600);
    settleLayouts();
    PemtorTable& table = w.table();
    table.setFocus();
    QTest::keyClick(&table, Qt::Key_Home, Qt::ControlModifier);
    settleLayouts();
    ASSERT_EQ(table.currentRow(), 0);
    // Distinct heights of the list during the walk. If there were just one, the pane never moved
    // and the checks in the loop would have proved nothing.
    std::set<int> listHeights;
    for (int row = 1; row < table.numRows(); ++row)
    {
        QTest::keyClick(&table, Qt::Key_Down);
        settleLayouts();
        ASSERT_EQ(table.currentRow(), row);
        listHeights.insert(table.viewport()->height());
        EXPECT_TRUE(currentRowInView(table)) << "row " << row;
    }
    EXPECT_GT(listHeights.size(), 1u) << "the pane below never changed the list's height";

    auto* splitter = w.child<QSplitter>("_splitter");
    const int whole = splitter->sizes().value(0) + splitter->sizes().value(1);
    // With whole = 500 the list gets 250, then 400, then 250 again, so the last step shrinks it
    // from a taller state.
    for (int pane : {whole / 2, 100, whole / 2})
    {
        splitter->setSizes({whole - pane, pane});
        settleLayouts();
        EXPECT_TRUE(currentRowInView(table)) << "pane " << pane;
    }
}

} // namespace
