// The recording actions of the signed-in window: chat transcripts, the
// context menu, copying descriptions, the names offered for saving, and
// deleting recordings on the test peer.
#include <gtest/gtest.h>

#include <QAction>
#include <QClipboard>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QItemSelectionModel>
#include <QLabel>
#include <QMenu>
#include <QProcess>
#include <QProgressDialog>
#include <QRegularExpression>
#include <QSqlRecord>
#include <QTest>
#include <QTextBoundaryFinder>
#include <QTimeZone>
#include <QTimer>
#include <algorithm>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <tuple>

#include "capture_builder.h"
#include "common/temp_folder.h"
#include "decoder_harness.h"
#include "esl/esl_ini_file.h"
#include "scoped_time_zone.h"
#include "signed_in_window.h"
#include "support/app/app_folders.h"
#include "viewer/database/viewer_columns.h"
#include "viewer/playback/file_manager.h"
#include "viewer/time_texts.h"
#include "viewer/translatable_string.h"
#include "viewer/windows/file_dialogs.h"
#include "viewer/windows/main_window.h"
#include "viewer/windows/pemtor_table.h"
#include "viewer/windows/play_widget.h"
#include "viewer/windows/progress_indicator.h"
#include "viewer/windows/transcript_limit.h"
#include "viewer/windows/web_chat_session_history_view.h"

namespace {

using Pemtor::translate;
using Pemtor::VC_CALL_TIME, Pemtor::VC_DURATION, Pemtor::VC_EXTERNAL_PARTY, Pemtor::VC_GROUP_NAME,
    Pemtor::VC_IS_EMERGENCY, Pemtor::VC_MEDIA_TYPE, Pemtor::VC_USER_NAME;

// Upper bound for the waits, which return as soon as their condition holds.
constexpr int kWaitMs = 20000;
constexpr size_t kFrame = 160;
constexpr size_t kWavHeader = 44;
// The concealer holds back at most this many samples at the end.
constexpr size_t kLookAhead = 40;
// Logged by the peer for a file opened for reading; the tests count these lines to see whether
// something was downloaded.
constexpr const char* kOpenLine = "file service: read ";

using RecordTest = std::function<bool(const QSqlRecord&)>;

// The media type is read as a flag: anything but zero is a chat.
bool isChat(const QSqlRecord& r)
{
    return r.value(VC_MEDIA_TYPE).toBool();
}
bool isEmergency(const QSqlRecord& r)
{
    return r.value(VC_IS_EMERGENCY).toBool();
}
QString group(const QSqlRecord& r)
{
    return r.value(VC_GROUP_NAME).toString();
}
QString party(const QSqlRecord& r)
{
    return r.value(VC_EXTERNAL_PARTY).toString();
}
qint64 crid(const QSqlRecord& r)
{
    return r.value("CRID").toLongLong();
}

// Emergency calls are left out, so a test that asks for a group's calls gets ordinary ones only.
// The name is captured by value because the function outlives the argument.
RecordTest callOf(const QString& groupName)
{
    return [groupName](const QSqlRecord& r) { return !isChat(r) && !isEmergency(r) && group(r) == groupName; };
}
RecordTest chatWith(const QString& externalParty)
{
    return [externalParty](const QSqlRecord& r) { return isChat(r) && party(r) == externalParty; };
}

// The rows whose records pass, in table order.
QList<int> rowsWhere(PemtorTable& table, const RecordTest& test)
{
    // Reads all rows first, so that a match further down isn't missed because the table hasn't
    // loaded it yet. Rows without a record are passed over.
    QList<int> rows;
    const int count = table.readAllRows();
    for (int row = 0; row < count; ++row)
        if (const QSqlRecord* record = table.seek(row); record && test(*record))
            rows.append(row);
    return rows;
}

// skip = 1 gives the second match. With too few matches the answer is -1, which callers check
// before they use the row.
int rowWhere(PemtorTable& table, const RecordTest& test, int skip = 0)
{
    const QList<int> rows = rowsWhere(table, test);
    return rows.size() > skip ? rows[skip] : -1;
}

// Used to compare the whole table before and after a change, so a row removed by mistake shows as
// well.
std::set<qint64> allCrids(PemtorTable& table)
{
    std::set<qint64> crids;
    const int count = table.readAllRows();
    for (int row = 0; row < count; ++row)
        crids.insert(crid(*table.seek(row)));
    return crids;
}

// The first row becomes current; all of them are selected.
void selectRows(PemtorTable& table, const QList<int>& rows)
{
    // Setting the current cell can change the selection, so it comes before the selection is
    // cleared and built. It also shows that row, which for a chat means fetching its transcript.
    // rows must not be empty.
    table.setCurrentCell(rows.first(), 0);
    table.selectionModel()->clearSelection();
    for (int row : rows)
        table.selectionModel()->select(table.model()->index(row, 0),
                                       QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

// Gives the peer a capture of the call carrying these codes.
// Gives the recording its external party, as the QJ system stores it.
bool setParty(Private_MariaDB& server, qint64 id, const QString& text, std::string* error)
{
    // Changes only the server's row; the table shows it after the window's refresh().
    return Signed_In_Database::runAsAdmin(
        server, QString("UPDATE `Call` SET ExternalPartyNo = '%1' WHERE CRID = %2").arg(text).arg(id), error);
}

// The call's time in Berlin, as a saved recording's name gives it.
QString berlinTimeOf(const QSqlRecord& r)
{
    // The stored time is UTC, whatever zone the database driver attached to it, so date and time
    // are taken apart and put together again as UTC. Noon becomes 13-00-00 in winter and 14-00-00
    // in summer.
    const QDateTime utc(r.value(VC_CALL_TIME).toDateTime().date(), r.value(VC_CALL_TIME).toDateTime().time(), Qt::UTC);
    return utc.toTimeZone(QTimeZone("Europe/Berlin")).toString("yyyy.MM.dd hh-mm-ss");
}

// Stores a capture of the call carrying these codes under its CRID, the name by which the peer
// serves it.
void giveCapture(Signed_In_Window& w, qint64 id, const std::vector<uint8_t>& codes)
{
    const QString recordings = QString::fromStdString(w.session().peer().folder()) + "/recordings";
    QDir().mkpath(recordings);
    CaptureBuilder::stream(codes).save((recordings + "/" + QString::number(id) + ".rrtp").toStdString());
}

// A saved WAV file holds the call's audio: all of it after the decoder's
// lead-in, but for the concealer's short look-ahead, and nothing after it.
::testing::AssertionResult holdsTheAudio(const QString& path, const std::vector<uint8_t>& codes)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return ::testing::AssertionFailure() << "cannot read " << path.toStdString();
    const QByteArray bytes = file.readAll();
    if (!bytes.startsWith("RIFF") || static_cast<size_t>(bytes.size()) < kWavHeader)
        return ::testing::AssertionFailure() << path.toStdString() << " is no WAV file";
    const std::vector<uint8_t> wav(bytes.begin() + kWavHeader, bytes.end());
    // The codes went through decoding and encoding once more, so they are compared in that form
    // and not as they were sent.
    const std::vector<uint8_t> expected = asReencoded(codes);
    const size_t start = findStart(wav, expected);
    if (start == std::string::npos)
        return ::testing::AssertionFailure() << "no call audio in " << path.toStdString();
    const size_t after = wav.size() - start;
    // For 60 frames, 9600 codes, between 9560 and 9600 samples pass. The look-ahead is added on
    // the left rather than subtracted on the right, where an unsigned size could wrap below zero.
    // The upper bound keeps the comparison below inside expected.
    if (after > expected.size() || after + kLookAhead < expected.size())
        return ::testing::AssertionFailure()
               << after << " samples for " << expected.size() << " in " << path.toStdString();
    if (!std::equal(wav.begin() + static_cast<long>(start), wav.end(), expected.begin()))
        return ::testing::AssertionFailure() << "other audio in " << path.toStdString();
    return ::testing::AssertionSuccess();
}

// Plays the row as Return on it does and waits until its download and
// decoding have ended.
bool playAndDecode(Signed_In_Window& w, int row)
{
    w.table().setCurrentCell(row, 0);
    QTest::keyClick(&w.table(), Qt::Key_Return);
    // Only captures count here. A decoded WAV file may stay behind, as the window can play or save
    // it again.
    return QTest::qWaitFor(
        [] {
            return QDir(tempFolder()).entryList({"*.rrtp"}, QDir::Files).isEmpty() &&
                   !Pemtor::FileManager::instance()->isDownloading();
        },
        kWaitMs);
}

// The sample transcripts, written once per program by the seed script.
const QString& chatFolder()
{
    // Both statics are set up on the first call. The folder is created first and so destroyed
    // last, at the end of the program.
    static Temp_Folder folder("pemtor-chats-");
    static const QString recordings = [] {
        QProcess seed;
        seed.start("python3", {PEMTOR_TESTPEER_DATA "/make-seed.py", QString::fromStdString(folder.path())});
        seed.waitForFinished(60000);
        return QString::fromStdString(folder.path()) + "/recordings";
    }();
    return recordings;
}

bool giveThePeerTheChats(Signed_In_Window& w)
{
    const QString target = QString::fromStdString(w.session().peer().folder()) + "/recordings";
    QDir().mkpath(target);
    const QStringList chats = QDir(chatFolder()).entryList({"*.chat"}, QDir::Files);
    // QFile::copy doesn't replace an existing file, so a second call leaves the first copies in
    // place.
    for (const QString& name : chats)
        QFile::copy(chatFolder() + "/" + name, target + "/" + name);
    // The seed script's own result isn't looked at; if it failed, the two transcripts are missing
    // and the test stops here.
    return chats.size() == 2;
}

// The view's paragraphs without their time prefix, once it shows them all.
QStringList shownMessages(Signed_In_Window& w)
{
    // The view fills in over time, so this waits until it has finished. On a timeout the answer is
    // a marker no transcript contains, which makes the failed comparison easy to read.
    QStringList messages;
    auto* view = w.child<WebChatSessionHistoryView>("_webChatHistoryView");
    if (!QTest::qWaitFor([view] { return !view->showingHistory(); }, kWaitMs))
        return {"(still showing)"};
    const QString text = view->toPlainText();
    // Splitting an empty text would give one empty message instead of none.
    if (text.isEmpty())
        return messages;
    // Keeps all that follows the first "] ", so a message may contain the same characters again:
    // "[10:15] Anna: a] b" gives "Anna: a] b".
    for (const QString& line : text.split('\n'))
        messages << line.section("] ", 1);
    return messages;
}

class RecordingActionsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Records each request and answers with dialogAnswer at once, so saving never waits for a
        // user. The lambda holds the fixture's address and is taken out again in TearDown.
        previousDialogs_ = Pemtor::setFileDialogPresenter([this](const Pemtor::FileDialogRequest& request) {
            dialogs.push_back(request);
            return dialogAnswer;
        });
    }
    void TearDown() override { Pemtor::setFileDialogPresenter(previousDialogs_); }

    std::vector<Pemtor::FileDialogRequest> dialogs;
    // The path the dialogs return; empty unless a test sets one.
    QString dialogAnswer;

private:
    Pemtor::FileDialogPresenter previousDialogs_;
};

TEST_F(RecordingActionsTest, ChatsShowAsTheirParticipantsWroteThem)
{
    Signed_In_Window w;
    ASSERT_TRUE(w.ready()) << w.failure();
    // The transcripts have to be at the peer before a chat row is selected, because selecting it
    // downloads them.
    ASSERT_TRUE(giveThePeerTheChats(w));
    PemtorTable& table = w.table();
    const int support = rowWhere(table, chatWith("anna.kunde@example.org"));
    const int sales = rowWhere(table, chatWith("m.fischer@example.com"));
    ASSERT_GE(support, 0);
    ASSERT_GE(sales, 0);

    table.setCurrentCell(support, 0);
    const QStringList supportChat = {
        "Anna Kunde entered chat",
        "Olga Owens entered chat",
        "Anna Kunde: Hello, my invoice shows the same charge twice.",
        "Olga Owens: Hello Anna, let me check that for you.",
        "Dana Demo entered chat in monitor mode",
        "Olga Owens: The second one is a pre-authorisation </b> it is released in 3 days. <i>No</i> action needed & "
        "nothing to pay.",
        "Anna Kunde: Danke! Sch\u00f6ne Gr\u00fc\u00dfe \U0001F44B",
        "Anna Kunde left chat",
        "System: Session closed.",
    };
    // One message contains tags and an ampersand. They must come out as typed, so the view has to
    // show them as text.
    EXPECT_EQ(shownMessages(w), supportChat);
    // The document's own markup must contain neither italics nor a link, or a participant's tags
    // would have become formatting.
    const QString html = w.child<WebChatSessionHistoryView>("_webChatHistoryView")->document()->toHtml();
    EXPECT_FALSE(html.contains("italic")) << html.toStdString();
    EXPECT_FALSE(html.contains("<a ")) << html.toStdString();

    table.setCurrentCell(sales, 0);
    EXPECT_EQ(shownMessages(w), QStringList({
                                    "Mia Fischer entered chat",
                                    "Bob Brown entered chat",
                                    "Mia Fischer: Do you ship to Austria?",
                                    "Bob Brown: Yes, within 3 working days. I will ask a colleague about customs.",
                                    "Carl Newman: No customs inside the EU. Shipping is free above 50 EUR.",
                                    "Mia Fischer: Great, thank you both!",
                                    "Mia Fischer left chat",
                                }));

    // A refused download reports itself and leaves the transcript shown.
    table.setCurrentCell(rowWhere(table, callOf("Sales")), 0);
    // Set while a call is the current row, so that going back to the chat starts a new download,
    // which the peer then refuses.
    ASSERT_TRUE(w.session().peer().command("fault refuse-open", "fault refuse-open"));
    table.setCurrentCell(support, 0);
    const std::vector<QString> boxes = w.takeBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_TRUE(boxes[0].startsWith(translate(tsCannotDownload).section("%1", 0, 0))) << boxes[0].toStdString();
    // Seven messages belong to the sales chat; the support chat would have nine.
    EXPECT_EQ(shownMessages(w).size(), 7);
}

// The transcript limit as "config.ini" sets it, while alive; the default after.
class TranscriptLimitConfig
{
public:
    // An empty configuration brings the default back, so the limit doesn't carry over into later
    // tests.
    ~TranscriptLimitConfig() { Pemtor::loadMaxTranscriptBytes(ESL_INI_File()); }
    void set(qint64 bytes)
    {
        // Goes through the same loading as a real configuration file instead of setting the number
        // directly.
        const std::string text = "[Pemtor]\nMaxTranscriptBytes=" + std::to_string(bytes) + "\n";
        ESL_INI_File config;
        config.load(text.data(), text.size(), ESL_INI_File::LEADING_KEYS_WITHOUT_HEADERS);
        Pemtor::loadMaxTranscriptBytes(config);
    }
};

TEST_F(RecordingActionsTest, ATranscriptPastTheLimitIsNeitherKeptNorShown)
{
    Signed_In_Window w;
    ASSERT_TRUE(w.ready()) << w.failure();
    ASSERT_TRUE(giveThePeerTheChats(w));
    PemtorTable& table = w.table();
    const int support = rowWhere(table, chatWith("anna.kunde@example.org"));
    const int sales = rowWhere(table, chatWith("m.fischer@example.com"));
    ASSERT_TRUE(support >= 0 && sales >= 0);
    // The local copy is what the peer serves, so its size is the exact bound for this transcript.
    const qint64 size = QFileInfo(chatFolder() + "/" + QString::number(crid(*table.seek(support))) + ".chat").size();
    ASSERT_GT(size, 0);
    auto* view = w.child<WebChatSessionHistoryView>("_webChatHistoryView");
    TranscriptLimitConfig limit;

    // The other chat first each time: the row shown last is not fetched again.
    limit.set(size - 1);
    table.setCurrentCell(sales, 0);
    table.setCurrentCell(support, 0);
    EXPECT_EQ(view->toPlainText(), "The transcript is too large to show.");
    // Nothing of the transcript may remain, neither in the view nor as a file in the temporary
    // folder.
    EXPECT_EQ(view->history(), nullptr);
    EXPECT_TRUE(QDir(tempFolder()).entryList(QDir::Files).isEmpty());

    // The limit itself is still allowed: at size - 1 the transcript is turned away, at size all
    // nine messages show.
    limit.set(size);
    table.setCurrentCell(sales, 0);
    table.setCurrentCell(support, 0);
    EXPECT_EQ(shownMessages(w).size(), 9);
    EXPECT_TRUE(w.boxes().empty());
}

TEST_F(RecordingActionsTest, AChatWhoseRightsWentIsNeitherDownloadedNorShown)
{
    Signed_In_Window::Options options;
    options.login = "olga";
    Signed_In_Window w(options);
    ASSERT_TRUE(w.ready()) << w.failure();
    ASSERT_TRUE(giveThePeerTheChats(w));
    PemtorTable& table = w.table();
    const int chat = rowWhere(table, chatWith("anna.kunde@example.org"));
    const int call = rowWhere(table, [](const QSqlRecord& r) { return !isChat(r); });
    ASSERT_TRUE(chat >= 0 && call >= 0);
    // If the chat were already the current row, selecting it below would change nothing and the
    // test would pass without having tried a download.
    ASSERT_NE(table.currentRow(), chat) << "the chat must not have been shown yet";
    table.setCurrentCell(call, 0);
    // The baseline for the check at the end: selecting the chat must not add to the files opened.
    const int opens = w.session().peer().countLines(kOpenLine);

    // The second argument is the answer to expect from the peer, here that olga has been told of
    // the change. The window takes notice only once events are processed, hence the wait on the
    // label.
    ASSERT_TRUE(
        w.session().peer().command("assignment-update pemtor:olga Support craNoAccess", "notified pemtor:olga"));
    QLabel& label = *w.child<QLabel>("_noTableLabel");
    const QString before = label.text();
    ASSERT_TRUE(QTest::qWaitFor([&] { return label.text() != before; }, kWaitMs));
    EXPECT_EQ(label.text(), translate(tsNoAccessPermission)) << "no right is left to her";
    // The table still holds the row as it was read with the old rights.
    table.setCurrentCell(chat, 0);
    // The right is checked again when the row is selected, although the row itself was read while
    // it was still granted.
    EXPECT_EQ(w.session().peer().countLines(kOpenLine), opens);
    EXPECT_TRUE(shownMessages(w).isEmpty());
    EXPECT_TRUE(w.boxes().empty());
}

// One action as the menu shows it. The id comes from the action's data, so a test checks which
// command an entry stands for and not only its text.
struct Menu_Entry
{
    int id;
    QString text;
    bool enabled;
    bool operator==(const Menu_Entry& o) const
    {
        return std::tie(id, text, enabled) == std::tie(o.id, o.text, o.enabled);
    }
};

// GoogleTest finds this by its name and prints entries as text; otherwise a failed comparison
// would show their bytes.
void PrintTo(const Menu_Entry& e, std::ostream* os)
{
    *os << e.id << " " << e.text.toStdString() << " " << e.enabled;
}

std::vector<Menu_Entry> contextMenu(Signed_In_Window& w, int row)
{
    // Asks for the menu as a right click on the row would. The call returns while the menu is
    // still open, so its actions can be read.
    w.window().cellContextMenuRequested(row, 0, QPoint(10, 10));
    std::vector<Menu_Entry> entries;
    for (QMenu* menu : w.window().findChildren<QMenu*>())
    {
        // Menus from earlier calls may still exist as children of the window, but hidden.
        if (!menu->isVisible())
            continue;
        for (QAction* action : menu->actions())
            entries.push_back({action->data().toInt(), action->text(), action->isEnabled()});
        // Left open, this menu would be counted among the entries of the next call.
        menu->hide();
    }
    return entries;
}

TEST_F(RecordingActionsTest, ContextMenuOffersWhatTheRightsAllow)
{
    Signed_In_Window w;
    ASSERT_TRUE(w.ready()) << w.failure();
    ASSERT_TRUE(giveThePeerTheChats(w));
    PemtorTable& table = w.table();
    const int sales = rowWhere(table, callOf("Sales"));
    const int sales2 = rowWhere(table, callOf("Sales"), 1);
    const int support = rowWhere(table, callOf("Support"));
    const int chat = rowWhere(table, chatWith("m.fischer@example.com"));
    ASSERT_TRUE(sales >= 0 && sales2 >= 0 && support >= 0 && chat >= 0);
    const QString play = translate(tsPlay), copy = translate(tsCopyDescription), remove = translate(tsDelete);

    // Playing and saving are offered for calls only, so the chat gets copy and delete. Support
    // calls may not be deleted by this user, and one of them in the selection disables deleting
    // for all of it. Saving changes its text once more than one recording is selected.
    struct Case
    {
        QList<int> rows;
        std::vector<Menu_Entry> menu;
    } cases[] = {
        {{sales}, {{1, play, true}, {3, copy, true}, {2, remove, true}, {4, translate(tsSaveToFile), true}}},
        {{sales, sales2}, {{1, play, true}, {3, copy, true}, {2, remove, true}, {4, translate(tsSaveToFiles), true}}},
        {{support, sales}, {{1, play, true}, {3, copy, true}, {2, remove, false}, {4, translate(tsSaveToFiles), true}}},
        {{chat}, {{3, copy, true}, {2, remove, true}}},
    };
    for (const Case& c : cases)
    {
        selectRows(table, c.rows);
        EXPECT_EQ(contextMenu(w, c.rows.first()), c.menu) << "rows " << c.rows.first();
    }
    // The menu works on the selection and not on the row under the mouse, so without a selection
    // there is none.
    table.selectionModel()->clearSelection();
    EXPECT_TRUE(contextMenu(w, sales).empty());
}

TEST_F(RecordingActionsTest, CopyPutsOneLinePerSelectedRowOnTheClipboard)
{
    Signed_In_Window w;
    ASSERT_TRUE(w.ready()) << w.failure();
    ASSERT_TRUE(giveThePeerTheChats(w));
    PemtorTable& table = w.table();
    const int sales = rowWhere(table, callOf("Sales"));
    const int noGroup = rowWhere(table, [](const QSqlRecord& r) { return !isChat(r) && group(r).isEmpty(); });
    const int chat = rowWhere(table, chatWith("anna.kunde@example.org"));
    ASSERT_TRUE(sales >= 0 && noGroup >= 0 && chat >= 0);
    QList<int> rows = {sales, noGroup, chat};
    // The lines are expected in table order, whatever order the rows were found in.
    std::sort(rows.begin(), rows.end());
    selectRows(table, rows);
    // A known text, so that a copy that does nothing can't pass on what an earlier test left
    // there.
    QGuiApplication::clipboard()->setText("before");
    w.window().copyCurrentRecording();
    const QString text = QGuiApplication::clipboard()->text(QClipboard::Clipboard);
    // A line break at the end would give the split a fourth, empty line.
    EXPECT_FALSE(text.endsWith('\n'));
    const QStringList lines = text.split('\n');
    ASSERT_EQ(lines.size(), 3) << text.toStdString();
    for (int i = 0; i < 3; ++i)
    {
        const QSqlRecord record = *table.seek(rows[i]);
        const QString& line = lines[i];
        EXPECT_TRUE(line.startsWith("Session type: " + QString(isChat(record) ? "Chat" : "Call")))
            << line.toStdString();
        EXPECT_TRUE(line.contains(", Phone number: " + party(record) + ",")) << line.toStdString();
        EXPECT_TRUE(line.endsWith(", Length: " + Pemtor::durationText(record.value(VC_DURATION).toInt())))
            << line.toStdString();
        const QString user = record.value(VC_USER_NAME).toString();
        // Three forms: a call centre's recording names agent and group, one with just a user names
        // the user, and one with neither leaves both labels out.
        if (!group(record).isEmpty())
            EXPECT_TRUE(line.contains(", Agent: " + user + ", Call Center: " + group(record) + ","))
                << line.toStdString();
        else if (!user.isEmpty())
            EXPECT_TRUE(line.contains(", User: " + user + ",")) << line.toStdString();
        else
            EXPECT_FALSE(line.contains("Agent:") || line.contains("User:")) << line.toStdString();
    }
}

TEST_F(RecordingActionsTest, SaveOffersTheLocalTimeAfterTheEscapedParty)
{
    // File names carry local time, so the zone is fixed before the window exists; the expected
    // names then don't depend on the machine.
    Scoped_Time_Zone berlin("Europe/Berlin");
    // The test changes calls, so it uses a server of its own. Declared before the window, it
    // outlives it.
    Private_MariaDB server;
    Signed_In_Window::Options options;
    options.server = &server;
    Signed_In_Window w(options);
    ASSERT_TRUE(w.ready()) << w.failure();
    PemtorTable& table = w.table();
    const QList<int> calls = rowsWhere(table, callOf("Sales"));
    ASSERT_GE(calls.size(), 4);
    // A slash can't stand in a file name and becomes the four bytes "%047". The blank, the time
    // and ".wav" take 24 bytes of the 255, which leaves 231 for the party: 57 escapes are 228
    // bytes, while a 58th would make 232.
    const QString longParty(128, '/');
    const std::vector<std::pair<qint64, QString>> parties = {
        {crid(*table.seek(calls[0])), ""},
        {crid(*table.seek(calls[1])), "555"},
        {crid(*table.seek(calls[2])), "a/b"},
        {crid(*table.seek(calls[3])), longParty},
    };
    std::string error;
    for (const auto& [id, text] : parties)
        ASSERT_TRUE(setParty(server, id, text, &error)) << error;
    // The table still shows the parties as they were read at sign-in.
    w.window().refresh();

    for (const auto& [id, text] : parties)
    {
        // Looked up again by CRID, because a refresh may move rows. The id is copied in the
        // capture since C++17 lambdas can't capture a structured binding by name.
        const int row = rowWhere(table, [id = id](const QSqlRecord& r) { return crid(r) == id; });
        ASSERT_GE(row, 0);
        const QString time = berlinTimeOf(*table.seek(row));
        selectRows(table, {row});
        dialogs.clear();
        w.window().saveSelectedRecordings();
        ASSERT_EQ(dialogs.size(), 1u);
        EXPECT_EQ(dialogs[0].kind, Pemtor::FileDialogKind::SaveFile);
        EXPECT_EQ(dialogs[0].filter, "WAV files (*.wav);;All files (*)");
        const QString name = QFileInfo(dialogs[0].startPath).fileName();
        if (text.isEmpty())
        {
            EXPECT_EQ(name, time + ".wav");
        }
        else if (text == longParty)
        {
            // As many whole escapes as fit into 255 bytes before the time.
            EXPECT_EQ(name, QString("%047").repeated(57) + " " + time + ".wav");
        }
        else
        {
            EXPECT_EQ(name, QString(text).replace("/", "%047") + " " + time + ".wav");
        }
    }
    EXPECT_TRUE(w.boxes().empty());

    // A single recording asks for a file name, several ask for a folder in which the names are
    // made up.
    selectRows(table, {calls[0], calls[1]});
    dialogs.clear();
    w.window().saveSelectedRecordings();
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_EQ(dialogs[0].kind, Pemtor::FileDialogKind::Folder);
}

// A party too long for the file name is cut between characters as the reader
// sees them: a flag, an emoji sequence or a letter and its mark straddling the
// file name's bound goes whole. The fillers, of two-byte letters, put the
// bound (231 bytes of the party before the time) inside each.
TEST_F(RecordingActionsTest, SaveCutsALongPartyOnlyBetweenWholeCharacters)
{
    Scoped_Time_Zone berlin("Europe/Berlin");
    Private_MariaDB server;
    Signed_In_Window::Options options;
    options.server = &server;
    Signed_In_Window w(options);
    ASSERT_TRUE(w.ready()) << w.failure();
    PemtorTable& table = w.table();
    const QList<int> calls = rowsWhere(table, callOf("Sales"));
    ASSERT_GE(calls.size(), 3);
    // In UTF-8 bytes, against the bound of 231: the flag begins at 227 and its first half ends
    // right at 231; the sequence begins at 222, and its second person would end at 233; the letter
    // ends at 231 and its mark at 233. A cut between code points would therefore leave half a
    // flag, a broken sequence or a bare letter.
    const struct
    {
        const char* name;
        QString kept, straddling;
    } cases[] = {
        {"Flag", QString(113, QChar(0xE9)) + "a", QStringLiteral("\U0001F1E9\U0001F1EA")},
        {"ZeroWidthJoinerSequence", QString(111, QChar(0xE9)),
         QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467")},
        {"LetterAndMark", QString(115, QChar(0xE9)), QStringLiteral("e\u0301")},
    };
    std::vector<qint64> ids;
    std::string error;
    for (size_t i = 0; i < std::size(cases); ++i)
    {
        ids.push_back(crid(*table.seek(calls[static_cast<int>(i)])));
        // The "z" makes the party go on after the character in question, so that character isn't
        // simply the end of the text.
        ASSERT_TRUE(setParty(server, ids.back(), cases[i].kept + cases[i].straddling + "z", &error)) << error;
    }
    w.window().refresh();

    for (size_t i = 0; i < std::size(cases); ++i)
    {
        SCOPED_TRACE(cases[i].name);
        const int row = rowWhere(table, [id = ids[i]](const QSqlRecord& r) { return crid(r) == id; });
        ASSERT_GE(row, 0);
        const QString stored = party(*table.seek(row));
        // Makes sure that the database and the viewer kept the characters as they were; otherwise
        // the byte counts below would mean nothing.
        ASSERT_EQ(stored, cases[i].kept + cases[i].straddling + "z");
        const QString tail = " " + berlinTimeOf(*table.seek(row)) + ".wav";
        // These two check the case itself: the kept part fits into 255 bytes, and with the next
        // character it doesn't.
        ASSERT_LT((cases[i].kept + tail).toUtf8().size(), 256);
        ASSERT_GT((cases[i].kept + cases[i].straddling + tail).toUtf8().size(), 255);
        selectRows(table, {row});
        dialogs.clear();
        w.window().saveSelectedRecordings();
        ASSERT_EQ(dialogs.size(), 1u);
        const QString name = QFileInfo(dialogs[0].startPath).fileName();
        ASSERT_TRUE(name.endsWith(tail)) << name.toStdString();
        // Takes the time and the extension off again, which leaves the part of the party that was
        // used.
        const QString shown = name.chopped(tail.size());
        ASSERT_TRUE(stored.startsWith(shown)) << name.toStdString();
        // Asks Qt for the boundaries in the whole party. Looking at the shortened text wouldn't
        // help, since its end always counts as a boundary.
        QTextBoundaryFinder characters(QTextBoundaryFinder::Grapheme, stored);
        characters.setPosition(shown.size());
        EXPECT_TRUE(characters.isAtBoundary()) << shown.size() << " of " << stored.size();
        // The boundary check alone would accept a cut made too early; this one demands that all
        // that fits is used.
        EXPECT_EQ(shown, cases[i].kept) << name.toStdString();
    }
    EXPECT_TRUE(w.boxes().empty());
}

TEST(ProgressIndicatorTest, CountsAHundredStepsPerRecordingAndWaitsForDone)
{
    QWidget window;
    // Three recordings of a hundred steps each. One completed recording and 40 steps of the next
    // give 140.
    Pemtor::ProgressIndicator indicator("Downloading...", "Cancel", 300, &window);
    EXPECT_TRUE(indicator.init());
    EXPECT_EQ(indicator.value(), 0);
    indicator.completeRecording();
    EXPECT_TRUE(indicator.progress(40));
    EXPECT_EQ(indicator.value(), 140);

    // A timer of 0 ms fires once events are processed, that is while waitForDone is already
    // waiting.
    QTimer::singleShot(0, [&] { indicator.done(false); });
    EXPECT_TRUE(indicator.waitForDone());
    EXPECT_TRUE(indicator.waitForDone()) << "done before the wait ends it at once";
    // Starting on the next recording takes the earlier "done" back, so the wait below really
    // waits.
    indicator.completeRecording();
    EXPECT_FALSE(indicator.isDone());
    // Giving up the wait answers false, which tells a cancelled wait from a finished one.
    QTimer::singleShot(0, [&] { indicator.stopWaiting(); });
    EXPECT_FALSE(indicator.waitForDone());
}

// Signed in on the test's own server, so the test may change its calls.
class SignedInActionsTest : public RecordingActionsTest
{
protected:
    // The window is made here and not as a plain member, because it needs the server's options and
    // a failed sign-in has to stop the test.
    void SetUp() override
    {
        RecordingActionsTest::SetUp();
        Signed_In_Window::Options options;
        options.server = &server;
        w.emplace(options);
        ASSERT_TRUE(w->ready()) << w->failure();
    }
    void TearDown() override
    {
        // As the program ends: the window closes (stopping what plays) before it goes.
        if (w && w->ready())
            w->window().close();
        // Removed while the test's dialog presenter is still in place, and before the server it is
        // signed in to.
        w.reset();
        RecordingActionsTest::TearDown();
    }

    // Declared before the window and so destroyed after it.
    Private_MariaDB server;
    std::optional<Signed_In_Window> w;
};

// A capture the decoder takes as complete: a libpcap file header without
// packets, decoded into a WAV file without samples.
const QByteArray emptyCapture = QByteArray::fromHex("d4c3b2a1020004000000000000000000ffff000001000000");

class SaveTest : public SignedInActionsTest
{
protected:
    void SetUp() override
    {
        // An ASSERT in the base class leaves only that function. Without this check the lines
        // below would go on with a window that isn't ready.
        ASSERT_NO_FATAL_FAILURE(SignedInActionsTest::SetUp());
        calls = rowsWhere(w->table(), callOf("Sales"));
        ASSERT_GE(calls.size(), 3);
        calls = calls.mid(0, 3);
        const QString recordings = QString::fromStdString(w->session().peer().folder()) + "/recordings";
        ASSERT_TRUE(QDir().mkpath(recordings));
        // Each of the three calls gets a capture that downloads and decodes at once; tests that
        // care about the sound replace it through giveCapture.
        for (int row : calls)
        {
            QFile capture(recordings + "/" + QString::number(crid(*w->table().seek(row))) + ".rrtp");
            // The comparison with the full size also catches a partial write. The file is closed
            // at the end of each round.
            ASSERT_TRUE(capture.open(QIODevice::WriteOnly) && capture.write(emptyCapture) == emptyCapture.size());
        }
        // The answer for a folder dialog. A test that saves a single recording needs a file path
        // instead and sets it.
        dialogAnswer = QString::fromStdString(folder.path());
    }
    void TearDown() override
    {
        // Lifts a stall or another fault before the window closes, so that closing doesn't have to
        // wait for it.
        if (w)
            w->session().peer().command("fault clear", "fault clear");
        SignedInActionsTest::TearDown();
    }

    QStringList savedFiles() const
    {
        return QDir(QString::fromStdString(folder.path())).entryList(QDir::Files, QDir::Name);
    }

    QList<int> calls;
    // Kept apart from the program's temporary folder, so savedFiles() sees only what was saved.
    Temp_Folder folder{"pemtor-saved-"};
};

TEST_F(SaveTest, EachRecordingGetsItsOwnNameInTheFolder)
{
    Scoped_Time_Zone berlin("Europe/Berlin");
    PemtorTable& table = w->table();
    const qint64 first = crid(*table.seek(calls[0]));
    const qint64 second = crid(*table.seek(calls[1]));
    const qint64 third = crid(*table.seek(calls[2]));
    std::string error;
    // Gives the first two calls the same time and the same party, so that both would get the same
    // file name.
    ASSERT_TRUE(Signed_In_Database::runAsAdmin(
        server,
        QString("UPDATE `Call` c JOIN (SELECT CallTime FROM `Call` WHERE CRID = %1) t SET c.CallTime = t.CallTime, "
                "c.ExternalPartyNo = '555' WHERE c.CRID IN (%1, %2)")
            .arg(first)
            .arg(second),
        &error))
        << error;
    // The third gets 128 slashes, more than fit, and so the longest name that is made.
    ASSERT_TRUE(Signed_In_Database::runAsAdmin(
        server, QString("UPDATE `Call` SET ExternalPartyNo = '%1' WHERE CRID = %2").arg(QString(128, '/')).arg(third),
        &error))
        << error;
    w->window().refresh();
    QList<int> rows;
    for (qint64 id : {first, second, third})
        rows << rowWhere(table, [id](const QSqlRecord& r) { return crid(r) == id; });
    std::sort(rows.begin(), rows.end());
    const QDateTime utc(table.seek(rows[0])->value(VC_CALL_TIME).toDateTime().date(),
                        table.seek(rows[0])->value(VC_CALL_TIME).toDateTime().time(), Qt::UTC);
    const QString time = utc.toTimeZone(QTimeZone("Europe/Berlin")).toString("yyyy.MM.dd hh-mm-ss");
    // Each call its own audio, of its own length.
    std::map<qint64, std::vector<uint8_t>> audio;
    // Raised before each use, so the calls get 60, 80 and 100 frames. Recordings saved under each
    // other's names would differ in length as well.
    size_t frames = 40;
    for (qint64 id : {first, second, third})
    {
        audio[id] = sweepCodes((frames += 20) * kFrame);
        giveCapture(*w, id, audio[id]);
    }
    selectRows(table, rows);

    w->window().saveSelectedRecordings();
    const QStringList saved = savedFiles();
    ASSERT_EQ(saved.size(), 3) << saved.join(", ").toStdString();
    // The longest name the file system takes, written whole.
    const QStringList longName = saved.filter(QRegularExpression("^(%047){57} [0-9. -]{19}\\.wav$"));
    // 57 escapes, a blank, the 19 characters of the time and the extension: 252 bytes.
    ASSERT_EQ(longName.size(), 1) << saved.join(", ").toStdString();
    // The shared name goes to the first in table order, "[1]" to the next.
    QStringList sharedNames = {"555 " + time + ".wav", "555 " + time + "[1].wav"};
    for (int row : rows)
    {
        const qint64 id = crid(*table.seek(row));
        // takeFirst hands out the plain name and then the one with "[1]" as the loop goes down the
        // table.
        const QString name = id == third ? longName[0] : sharedNames.takeFirst();
        EXPECT_TRUE(holdsTheAudio(QString::fromStdString(folder.path()) + "/" + name, audio[id])) << id;
    }
    EXPECT_TRUE(w->boxes().empty());
    // One download for each recording, and none for the name that had to be changed.
    EXPECT_EQ(w->session().peer().countLines("file service: read"), 3);
}

TEST_F(SaveTest, TheRecordingJustPlayedIsSavedWithoutANewDownload)
{
    const qint64 id = crid(*w->table().seek(calls[0]));
    const std::vector<uint8_t> codes = sweepCodes(60 * kFrame);
    giveCapture(*w, id, codes);
    ASSERT_TRUE(playAndDecode(*w, calls[0]));
    ASSERT_EQ(w->session().peer().countLines(kOpenLine), 1);

    // One recording asks for a file, so the answer is a complete path.
    const QString target = QString::fromStdString(folder.path()) + "/played.wav";
    dialogAnswer = target;
    selectRows(w->table(), {calls[0]});
    w->window().saveSelectedRecordings();
    // Still the one opening from playing it: the save used the audio already decoded.
    EXPECT_EQ(w->session().peer().countLines(kOpenLine), 1);
    EXPECT_TRUE(holdsTheAudio(target, codes));
    EXPECT_TRUE(w->boxes().empty());
}

TEST_F(SaveTest, AFolderThatCannotBeWrittenIsReportedOnce)
{
    // This folder is never created, so opening a file in it fails.
    dialogAnswer = QString::fromStdString(folder.path()) + "/missing";
    selectRows(w->table(), calls);
    w->window().saveSelectedRecordings();
    const std::vector<QString> boxes = w->takeBoxes();
    // Three recordings are selected, but the first failure ends the save, so there is one box and
    // not three.
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_TRUE(boxes[0].startsWith(translate(tsCannotWriteLocalFile).section("%1", 0, 0) + dialogAnswer + "/"))
        << boxes[0].toStdString();
    EXPECT_FALSE(QFileInfo::exists(dialogAnswer));
}

TEST_F(SaveTest, CancelStopsTheRunningDownloadAndTheRestOfTheSave)
{
    selectRows(w->table(), calls);
    // Once the first file is saved, the peer stalls and the user cancels.
    QTimer watcher;
    bool cancelled = false;
    // Runs while saveSelectedRecordings is still at work, because its waiting processes events.
    QObject::connect(&watcher, &QTimer::timeout, [&] {
        // Waits for the first saved file, and acts only once although the timer goes on firing.
        if (cancelled || savedFiles().isEmpty())
            return;
        cancelled = true;
        // The stall comes first: the next download then can't finish before the cancel reaches it.
        w->session().peer().command("fault stall 2000", "fault stall");
        for (QProgressDialog* dialog : w->window().findChildren<QProgressDialog*>())
            dialog->cancel();
    });
    watcher.start(1);
    w->window().saveSelectedRecordings();
    watcher.stop();
    EXPECT_TRUE(cancelled);
    // What was saved before the cancel stays; the recording under way leaves no file.
    EXPECT_EQ(savedFiles().size(), 1);
    EXPECT_TRUE(w->boxes().empty());
}

TEST_F(SaveTest, ALogoutWhileASaveWaitsEndsItWithOnlyTheLogoutBox)
{
    selectRows(w->table(), calls);
    // Holds the first download up for a second, so that the logout after 200 ms arrives while the
    // save is waiting.
    ASSERT_TRUE(w->session().peer().command("fault stall 1000", "fault stall"));
    QTimer::singleShot(200, [&] { w->session().peer().command("forced-logout pemtor:demo", "notified pemtor:demo"); });
    w->window().saveSelectedRecordings();
    EXPECT_TRUE(w->waitUntilClosed());
    // The interrupted save must not add an error box of its own.
    EXPECT_EQ(w->boxes(), std::vector<QString>{translate(tsLoggedOutElsewhere)});
    EXPECT_TRUE(savedFiles().isEmpty());
}

// Answers the confirmation for the user. onQuestion runs while the question is open and before it
// is answered, so a test can change the world at that moment. The texts of all boxes are kept in
// order.
class DeleteTest : public SignedInActionsTest
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(SignedInActionsTest::SetUp());
        // Installing a presenter returns the one before it, which is kept for TearDown. This
        // happens after the base class has signed in, so from here on the boxes land in this list
        // and not in the window's.
        previousBoxes = Pemtor::setMessageBoxPresenter(nullptr);
        Pemtor::setMessageBoxPresenter([this](const Pemtor::MessageBoxRequest& request) {
            boxes.push_back(request.text);
            // Other boxes only inform; they are always answered with 1, whatever the test chose
            // for the question.
            if (request.kind != Pemtor::MessageBoxKind::Question)
                return 1;
            if (onQuestion)
                onQuestion();
            return answer;
        });
    }
    void TearDown() override
    {
        // Put back before the window is taken down, so a box raised by closing no longer reaches
        // this fixture.
        Pemtor::setMessageBoxPresenter(previousBoxes);
        SignedInActionsTest::TearDown();
    }

    // Selects the rows with these CRIDs and deletes them.
    void deleteRecordings(const std::vector<qint64>& crids)
    {
        // The rows are looked up by CRID on each call, because an earlier deletion may have moved
        // them.
        QList<int> rows;
        for (qint64 id : crids)
            rows << rowWhere(w->table(), [id](const QSqlRecord& r) { return crid(r) == id; });
        std::sort(rows.begin(), rows.end());
        selectRows(w->table(), rows);
        w->window().deleteCurrentRecording();
    }

    Pemtor::MessageBoxPresenter previousBoxes;
    std::vector<QString> boxes;
    // The button chosen for a question: 0 is Yes and 1 is No.
    int answer = 0;
    std::function<void()> onQuestion;
};

// Keeps the CRID instead of the row, which stays valid when rows move or vanish. The answer is -1
// if nothing matches.
qint64 firstCrid(PemtorTable& table, const RecordTest& test, int skip = 0)
{
    const int row = rowWhere(table, test, skip);
    return row >= 0 ? crid(*table.seek(row)) : -1;
}

TEST_F(DeleteTest, RemovesOnlyWhatTheServerRemoved)
{
    PemtorTable& table = w->table();
    const qint64 sales = firstCrid(table, callOf("Sales"));
    const qint64 support = firstCrid(table, callOf("Support"));
    // The personal call is taken from another node than the sales call, so one deletion has to
    // cover both.
    const qint64 salesNode = table.seek(rowWhere(table, callOf("Sales")))->value("NodeID").toLongLong();
    const qint64 personal = firstCrid(table, [salesNode](const QSqlRecord& r) {
        return !isChat(r) && !isEmergency(r) && group(r).isEmpty() && r.value("NodeID").toLongLong() != salesNode;
    });
    ASSERT_TRUE(sales > 0 && support > 0 && personal > 0);
    const std::set<qint64> before = allCrids(table);
    const QString confirm = translate(tsConfirmDelete);

    // Without the right to delete, the user is told so and isn't asked at all.
    deleteRecordings({support});
    EXPECT_EQ(boxes, std::vector<QString>{translate(tsNoDeletePermission)});
    answer = 1;
    boxes.clear();
    // Answered with No: the question appears and the table stays as it was.
    deleteRecordings({sales, personal});
    EXPECT_EQ(boxes, std::vector<QString>{confirm});
    EXPECT_EQ(allCrids(table), before);

    answer = 0;
    boxes.clear();
    deleteRecordings({sales, personal});
    EXPECT_EQ(boxes, std::vector<QString>{confirm});
    // Comparing whole sets shows that the two are gone and that nothing else went with them.
    std::set<qint64> after = before;
    after.erase(sales);
    after.erase(personal);
    EXPECT_EQ(allCrids(table), after);
}

TEST_F(DeleteTest, ARecordingGoneBehindTheViewersBackIsReportedAndTheOtherRemoved)
{
    PemtorTable& table = w->table();
    const qint64 gone = firstCrid(table, callOf("Sales"));
    const qint64 live = firstCrid(table, callOf("Sales"), 1);
    std::string error;
    // Removed on the server without a refresh, so the viewer still lists the recording and lets it
    // be selected.
    ASSERT_TRUE(Signed_In_Database::runAsAdmin(server, QString("DELETE FROM `Call` WHERE CRID = %1").arg(gone), &error))
        << error;
    deleteRecordings({gone, live});
    // One question for both, then one error, for the missing recording only.
    EXPECT_EQ(boxes, (std::vector<QString>{translate(tsConfirmDelete),
                                           translate(tsDeleteError).arg(translate(tsNotArchived))}));
    const std::set<qint64> left = allCrids(table);
    // The missing recording leaves the table too, even though it wasn't the viewer that removed
    // it.
    EXPECT_FALSE(left.count(gone));
    EXPECT_FALSE(left.count(live));
}

TEST_F(DeleteTest, ThePlayingRecordingStopsBeforeItIsDeleted)
{
    PemtorTable& table = w->table();
    const qint64 sales = firstCrid(table, callOf("Sales"));
    // Long enough to play on through the whole test.
    giveCapture(*w, sales, sweepCodes(3000 * kFrame));
    // 3000 frames are a minute of sound, so the playback can't run out by itself before the
    // checks.
    ASSERT_TRUE(playAndDecode(*w, rowWhere(table, [sales](const QSqlRecord& r) { return crid(r) == sales; })));
    PlayWidget& player = *w->child<PlayWidget>("_playWidget");
    ASSERT_TRUE(player.isPlaying());

    answer = 1;
    // Only asks; since the answer is No, the playback must not have been touched.
    deleteRecordings({sales});
    EXPECT_TRUE(player.isPlaying()) << "No leaves it playing";
    EXPECT_TRUE(allCrids(table).count(sales));

    answer = 0;
    // Stopping has to wait for the answer, so the player is checked while the question is open.
    onQuestion = [&] { EXPECT_TRUE(player.isPlaying()) << "still playing while the user decides"; };
    deleteRecordings({sales});
    EXPECT_FALSE(player.isPlaying());
    EXPECT_FALSE(allCrids(table).count(sales));
    // Two questions and no error: stopping the playback let the deletion go through.
    EXPECT_EQ(boxes, (std::vector<QString>{translate(tsConfirmDelete), translate(tsConfirmDelete)}));
}

TEST_F(DeleteTest, ALogoutWhileTheConfirmationIsOpenDeletesNothing)
{
    const qint64 sales = firstCrid(w->table(), callOf("Sales"));
    // The logout closes the window while the question is still open. Only then does the presenter
    // answer, and the answer is Yes.
    onQuestion = [this] {
        w->session().peer().command("forced-logout pemtor:demo", "notified pemtor:demo");
        EXPECT_TRUE(QTest::qWaitFor([this] { return w->closed(); }, kWaitMs));
    };
    deleteRecordings({sales});
    // In this order: the logout box appears during the open question, and nothing follows it.
    EXPECT_EQ(boxes, (std::vector<QString>{translate(tsConfirmDelete), translate(tsLoggedOutElsewhere)}));
    // The Yes came too late: the peer was never asked to remove anything.
    EXPECT_EQ(w->session().peer().countLines("remove recording"), 0);
}

} // namespace
