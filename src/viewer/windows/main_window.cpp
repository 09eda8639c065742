/*
 * Runs the recordings window from the wait for the access rights to the end of the session. The
 * constructor wires the signals, but the table gets its columns and first query once the rights
 * are in; if they do not come in time, the window closes. A filter change drops the cursor and
 * shows a text page until refresh builds a new cursor from the filter and the sort keys.
 * currentRowChanged then fits the play tools or the chat view to the row. A logout or the timeout
 * leads to forcedClose, and the handlers that need the session check sessionEnded first.
 */
#include "viewer/windows/main_window.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QFontMetrics>
#include <QHeaderView>
#include <QKeySequence>
#include <QLabel>
#include <QPushButton>
#include <QSplitter>
#include <QStackedWidget>
#include <QStatusBar>
#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "esl/esl_assert.h"
#include "esl/esl_debug_group.h"
#include "sound/fmod_sound_engine.h"
#include "viewer/database/db_connection.h"
#include "viewer/database/db_data.h"
#include "viewer/database/optimal_sql_select_cursor.h"
#include "viewer/database/viewer_columns.h"
#include "viewer/session/qj_connection.h"
#include "viewer/time_texts.h"
#include "viewer/translatable_string.h"
#include "viewer/windows/message_boxes.h"
#include "viewer/windows/pemtor_table.h"
#include "viewer/windows/play_widget.h"
#include "viewer/windows/web_chat_session_history_view.h"

ESL_DEBUG_GROUP(main_window)

namespace Pemtor {

namespace {

// How long the window waits for the access rights before giving up.
constexpr int accessInitWaitMs = 2000;
constexpr int soundSampleRate = 48000;
constexpr int soundMaxChannels = 128;
// The stretch of the table stack against the chat view.
constexpr int tableStretch = 2;
// The 64-bit form of the invalid DB_ID {0, -1}: a call without a group or user.
constexpr qint64 noId64 = 4294967295LL;

// Measured along with the text in sizeColumns, to leave a column some spare width; a caption gets
// more than a cell.
const char* const captionPadding = " WWW";
const char* const cellPadding = "WW";

// Packs boxID into the upper 32 bits and dbID into the lower. The cast to quint32 keeps a negative
// dbID from spreading its sign into the upper half: {0, -1} gives 4294967295 and {1, 5} gives
// 4294967301.
qint64 idOf(const DB_ID& id)
{
    return static_cast<qint64>((static_cast<quint64>(id.boxID) << 32) | static_cast<quint32>(id.dbID));
}

// The field as a 64-bit id; NULL or no number gives the invalid id.
qint64 idField(const QSqlRecord& record, const char* name)
{
    const QVariant value = record.value(QLatin1String(name));
    bool ok = false;
    const qint64 id = value.toLongLong(&ok);
    // A field the record does not have reads as an invalid QVariant, which is null as well, so it
    // gives the same id.
    return value.isNull() || !ok ? noId64 : id;
}

// One right, split by the kind of call it covers.
struct RightFlags
{
    bool personal = false;
    bool group = false;
    bool emergency = false;
};

RightFlags flagsOf(const RecordingProfile& profile, int right)
{
    if (right == rrManage)
        return {profile.Manage_Personal, profile.Manage_Group, profile.Manage_Emergency};
    if (right == rrPlay)
        return {profile.Play_Personal, profile.Play_Group, profile.Play_Emergency};
    // A right other than these two gets the all-false defaults.
    return {};
}

// The rights granted by the user's level in the call's group.
bool levelAllows(GroupAccess level, int right, bool ownCall)
{
    // Managing takes the supervisor level. Playing starts at gaViewOwn, where it is limited to the
    // user's own calls.
    switch (level)
    {
    case gaViewOwn: return right == rrPlay && ownCall;
    case gaViewAll: return right == rrPlay;
    case gaSupervisor: return right == rrPlay || right == rrManage;
    default:
        // No access, or a level the window does not know: nothing.
        return false;
    }
}

// The file and line reported are those of this function, whichever connect failed, so the text in
// what has to identify the connection.
void assertConnected(bool connected, const char* what)
{
    if (!connected)
        ESL_assert_failed(__FILE__, __LINE__, what);
}

} // namespace

// The base class has run setupUi before the controllers take their combo boxes. setUpLook fills
// the date fields while they are not yet connected, so filterChanged is called by hand afterwards
// to bring the widgets in line. connectRights comes last because it starts the wait for the
// rights, or queues the first fill when they are already there.
MainWindow::MainWindow(QWidget* parent, const char* name, Qt::WindowFlags fl)
    : MainForm(parent, name, fl), _userController(_agentComboBox, &DBData::instance()->userData),
      _groupController(_acdGroupComboBox, &DBData::instance()->groupData), _contextMenu(new QMenu(this))
{
    ESL_DEBUG_PRINT(2, "MainWindow::MainWindow()\n");
    setUpLook();
    filterChanged();
    _table->setNullText(QString());
    setUpRefreshKeys();
    initSoundEngine();
    connectSignals();
    connectRights();
}

MainWindow::~MainWindow()
{
    ESL_DEBUG_PRINT(2, "MainWindow::~MainWindow()\n");
    // The play widget is a child and outlives the members; a playback still
    // reading the WAV stream must end before the stream goes.
    _playWidget->stop();
}

void MainWindow::setUpLook()
{
    QJConnection* connection = QJConnection::instance();
    setWindowTitle(
        translate(tsWindowCaption).arg(translate(tsProductCaption), connection->loginName(), connection->address()));
    _splitter->setStretchFactor(0, tableStretch);
    _settingsButton->hide();
    _fromCheckBox->setFocus(Qt::OtherFocusReason);
    statusBar()->hide();
    const QDate today = QDate::currentDate();
    // The range starts as the whole of today in local time; currentFilter uses a bound only while
    // its check box is ticked.
    _fromDateTimeEdit->setDateTime(localDayStart(today));
    _toDateTimeEdit->setDateTime(localDayEnd(today));
}

void MainWindow::setUpRefreshKeys()
{
    // Three fixed keys come first, then the translated ones. The text check drops identical
    // spellings, and the sequence check further down drops different spellings of the same key.
    QStringList texts{QStringLiteral("F5"), QStringLiteral("Ctrl+R"), QStringLiteral("Meta+R")};
    for (TranslatableString id : {tsRefreshKey, tsRefreshKeyMac})
    {
        const QString text = translate(id);
        if (!texts.contains(text))
            texts.append(text);
    }
    // One sequence on two actions would fire neither, so equal sequences
    // written differently count once.
    QList<QKeySequence> sequences;
    for (const QString& text : texts)
    {
        const QKeySequence sequence(text, QKeySequence::PortableText);
        // An empty translation gives an empty sequence, which no key press could trigger.
        if (sequence.isEmpty() || sequences.contains(sequence))
            continue;
        sequences.append(sequence);
        auto* action = new QAction(this);
        action->setShortcut(sequence);
        // Works whichever widget of the window has the focus.
        action->setShortcutContext(Qt::WindowShortcut);
        addAction(action);
        assertConnected(static_cast<bool>(connect(action, &QAction::triggered, this, &MainWindow::refresh)),
                        "MainWindow: connect refresh key activated() to refresh()");
    }
}

void MainWindow::initSoundEngine()
{
    ESL_DEBUG_PRINT(2, "MainWindow::initSoundEngine()\n");
    // The -1 remains if initEngine writes no id, so the check below fails in that case too.
    int engineId = -1;
    soundEngineInstance()->initEngine(soundSampleRate, soundMaxChannels, &engineId);
    ESL_ASSERT(engineId == 0);
}

void MainWindow::connectSignals()
{
    for (QCheckBox* box :
         {_fromCheckBox, _toCheckBox, _agentCheckBox, _acdGroupCheckBox, _callsCheckBox, _webChatsCheckBox})
        assertConnected(static_cast<bool>(connect(box, &QCheckBox::clicked, this, &MainWindow::filterChanged)),
                        "MainWindow: connect check box clicked() to filterChanged()");
    for (QDateTimeEdit* edit : {_fromDateTimeEdit, _toDateTimeEdit})
        assertConnected(
            static_cast<bool>(connect(edit, &QDateTimeEdit::dateTimeChanged, this, &MainWindow::filterChanged)),
            "MainWindow: connect date edit valueChanged(const QDateTime&) to filterChanged()");
    // activated reports a choice by the user, not a change made in code. Refilling a list during
    // refresh therefore does not run filterChanged, which would drop the cursor again.
    for (QComboBox* box : {_agentComboBox, _acdGroupComboBox})
        assertConnected(static_cast<bool>(connect(box, &QComboBox::activated, this, &MainWindow::filterChanged)),
                        "MainWindow: connect combo box activated(int) to filterChanged()");
    assertConnected(static_cast<bool>(connect(_refreshButton, &QPushButton::clicked, this, &MainWindow::refresh)),
                    "MainWindow: connect _refreshButton clicked() to refresh()");
    assertConnected(
        static_cast<bool>(connect(_table->horizontalHeader(), &QHeaderView::sectionClicked, this, &MainWindow::sort)),
        "MainWindow: connect header clicked(int) to sort(int)");
    // The empty qOverload picks the currentChanged that takes no arguments.
    assertConnected(static_cast<bool>(connect(_table, qOverload<>(&PemtorTable::currentChanged), this,
                                              &MainWindow::currentRowChanged)),
                    "MainWindow: connect _table currentChanged(QSqlRecord*) to currentRowChanged()");
    assertConnected(static_cast<bool>(connect(_table, &PemtorTable::doubleClicked, this,
                                              [this](int row, int column, int button, const QPoint&) {
                                                  cellDoubleClicked(row, column, button);
                                              })),
                    "MainWindow: connect _table doubleClicked(int, int, int, const QPoint&) to cellDoubleClicked()");
    assertConnected(static_cast<bool>(connect(_table, &PemtorTable::contextMenuRequested, this,
                                              &MainWindow::cellContextMenuRequested)),
                    "MainWindow: connect _table contextMenuRequested() to cellContextMenuRequested()");
    assertConnected(static_cast<bool>(connect(_table, &PemtorTable::playOrStopCurrentRecording, this,
                                              &MainWindow::playOrStopCurrentRecording)),
                    "MainWindow: connect _table playOrStopCurrentRecording() to playOrStopCurrentRecording()");
    assertConnected(static_cast<bool>(connect(_table, &PemtorTable::pauseOrResumeCurrentRecording, _playWidget,
                                              &PlayWidget::pauseOrResume)),
                    "MainWindow: connect _table pauseOrResumeCurrentRecording() to _playWidget pauseOrResume()");
    assertConnected(static_cast<bool>(connect(_table, &PemtorTable::deleteCurrentRecording, this,
                                              &MainWindow::deleteCurrentRecording)),
                    "MainWindow: connect _table deleteCurrentRecording() to deleteCurrentRecording()");
    assertConnected(
        static_cast<bool>(connect(_table, &PemtorTable::copyCurrentRecording, this, &MainWindow::copyCurrentRecording)),
        "MainWindow: connect _table copyCurrentRecording() to copyCurrentRecording()");
    assertConnected(
        static_cast<bool>(connect(&_decoder, &Decoder::stoppedDecoding, this, &MainWindow::stoppedDecoding)),
        "MainWindow: connect _decoder stoppedDecoding(bool) to stoppedDecoding(bool)");
    assertConnected(static_cast<bool>(
                        connect(_playWidget, &PlayWidget::playFileRequested, this, &MainWindow::playCurrentRecording)),
                    "MainWindow: connect _playWidget playFileRequested() to playCurrentRecording()");
    assertConnected(
        static_cast<bool>(connect(QJConnection::instance(), &QJConnection::onLogout, this, &MainWindow::onLogout)),
        "MainWindow: connect QJConnection onLogout(LogoutCause) to onLogout(LogoutCause)");
}

void MainWindow::connectRights()
{
    RecordingAccess* access = RecordingAccess::instance();
    assertConnected(static_cast<bool>(connect(access, &RecordingAccess::recordingAccessInitiated, this,
                                              &MainWindow::recordingAccessInitiated)),
                    "MainWindow: connect recordingAccessInitiated() to recordingAccessInitiated()");
    assertConnected(
        static_cast<bool>(connect(&_accessInitTimer, &QTimer::timeout, this, &MainWindow::recordingAccessInitTimeout)),
        "MainWindow: connect _accessInitTimer timeout() to recordingAccessInitTimeout()");
    _accessInitTimer.setSingleShot(true);
    // The call is queued, so the slot, which fills and shows the window, runs from the event loop
    // and not inside the constructor.
    if (access->isInitialized())
    {
        // Start-up asks for the rights before signing in, so they may be
        // complete already: no signal will come, and nothing is to wait for.
        QMetaObject::invokeMethod(this, &MainWindow::recordingAccessInitiated, Qt::QueuedConnection);
        return;
    }
    _accessInitTimer.start(accessInitWaitMs);
}

void MainWindow::setAccessWaitLimit(int milliseconds)
{
    // Restarts a running wait with the new limit, counted from this moment. Once the rights have
    // come or the wait is over, the call changes nothing.
    if (_accessInitTimer.isActive())
        _accessInitTimer.start(milliseconds);
}

bool MainWindow::sessionEnded() const
{
    // forcedClose sets the flag before it closes the connection, so a handler that runs in between
    // already sees the session as ended.
    return _forcedClosing || !QJConnection::instance()->isLoggedIn();
}

void MainWindow::recordingAccessInitiated()
{
    // The first fill happens once: a queued call and a signal may both arrive, and the second one
    // returns here.
    if (_initiated || sessionEnded())
        return;
    RecordingAccess* recordingAccess = RecordingAccess::instance();
    ESL_ASSERT(recordingAccess->isInitialized());
    ESL_DEBUG_PRINT(2, "MainWindow::recordingAccessInitiated()\n");
    _initiated = true;
    assertConnected(static_cast<bool>(connect(recordingAccess, &RecordingAccess::recordingAccessChanged, this,
                                              &MainWindow::recordingAccessChanged)),
                    "MainWindow: connect recordingAccessChanged() to recordingAccessChanged()");
    // From now on a repeated initiation means changed rights, so the signal is moved from this
    // slot to recordingAccessChanged. Left connected here, it would just return at the _initiated
    // check.
    if (!disconnect(recordingAccess, &RecordingAccess::recordingAccessInitiated, this,
                    &MainWindow::recordingAccessInitiated))
        std::fputs(
            "MainWindow: disconnect signal recordingAccessInitiated() from slot recordingAccessInitiated() failed\n",
            stderr);
    assertConnected(static_cast<bool>(connect(recordingAccess, &RecordingAccess::recordingAccessInitiated, this,
                                              &MainWindow::recordingAccessChanged)),
                    "MainWindow: connect recordingAccessInitiated() to recordingAccessChanged()");
    _accessInitTimer.stop();
    ESL_ASSERT(_table->sqlCursor() == NULL);
    _userController.refresh();
    _groupController.refresh();
    addColumns();
    // sort ends in refresh, so this also runs the first query. The columns must exist by then.
    sort(VC_CALL_TIME);
    // Checked again after the lists and the query, so that the window is not shown over a session
    // that ended meanwhile.
    if (sessionEnded())
        return;
    // Comes after the first query because the widths take in the texts of row 0.
    sizeColumns();
    _table->setSelectionBehavior(QAbstractItemView::SelectRows);
    _table->setSelectionMode(QAbstractItemView::ExtendedSelection);
    _table->setCurrentCell(0, 0);
    currentRowChanged();
    show();
    // The window opens even for a user without any rights, to show the reason in place of the
    // table.
    if (hasNoRecordingAccess())
        freeze(translate(tsNoAccessPermission));
}

void MainWindow::addColumns()
{
    // Added in the order of viewerColumns, so a header section number is also the index into that
    // array, as sort and sizeColumns rely on.
    for (int column = 0; column < VIEWER_COLUMNS_NUMBER; ++column)
        _table->addColumn(QString::fromUtf8(viewerColumns[column].caption));
    // Emergency calls show in red instead.
    _table->hideTableColumn(VC_IS_EMERGENCY);
}

// A column gets the widest of its caption, its text in row 0 and its sample, the first two with
// padding. With 80, 60 and 95 pixels it becomes 95 wide; a column without a sample counts 0 for
// it. Longer texts in later rows do not widen it.
void MainWindow::sizeColumns()
{
    const QFontMetrics headerFont(_table->horizontalHeader()->font());
    const QFontMetrics tableFont(_table->font());
    for (int column = 0; column < VIEWER_COLUMNS_NUMBER; ++column)
    {
        const ViewerColumn& info = viewerColumns[column];
        const int captionWidth = headerFont.horizontalAdvance(QString::fromUtf8(info.caption) + captionPadding);
        const int cellWidth = tableFont.horizontalAdvance(_table->cellText(0, column) + cellPadding);
        const int sampleWidth = info.widthSample ? tableFont.horizontalAdvance(QString::fromUtf8(info.widthSample)) : 0;
        _table->setTableColumnWidth(column, std::max({captionWidth, cellWidth, sampleWidth}));
    }
}

void MainWindow::recordingAccessInitTimeout()
{
    ESL_DEBUG_PRINT(2, "MainWindow::recordingAccessInitTimeout()\n");
    // Counted as a failure, so the exit status becomes EXIT_FAILURE.
    forcedClose(translate(tsLoginFailed), SessionEnd::failed);
}

void MainWindow::recordingAccessChanged()
{
    if (!RecordingAccess::instance()->isInitialized() || sessionEnded())
        return;
    ESL_DEBUG_PRINT(2, "MainWindow::recordingAccessChanged()\n");
    // The rows were fetched under the earlier rights, so they go at once. No new query is run
    // here; the text page stays until the next refresh.
    _table->setSqlCursor(nullptr);
    _userController.refresh();
    _groupController.refresh();
    if (hasNoRecordingAccess())
    {
        freeze(translate(tsNoAccessPermission));
        return;
    }
    // Undoes an earlier freeze when the user has been given rights again.
    _filterGroupBox->setEnabled(true);
    _noTableLabel->setText(translate(tsPermissionsChanged));
    _tableWidgetStack->setCurrentWidget(_labelPage);
    stopPlayWidget();
}

bool MainWindow::hasNoRecordingAccess() const
{
    const RecordingAccess* recordingAccess = RecordingAccess::instance();
    ESL_ASSERT(recordingAccess->isInitialized());
    const RecordingProfile& profile = recordingAccess->profile();
    if (profile.Manage_Personal || profile.Manage_Group || profile.Manage_Emergency || profile.Play_Personal ||
        profile.Play_Group || profile.Play_Emergency)
        return false;
    // Any group entry is enough here, whatever its level; isAccessAllowed judges the level for the
    // single call.
    return recordingAccess->groupAccess().isEmpty();
}

void MainWindow::freeze(const QString& reason)
{
    ESL_DEBUG_PRINT(4, "MainWindow::freeze(). Reason - %s\n", reason.toLocal8Bit().constData());
    _noTableLabel->setText(reason);
    _tableWidgetStack->setCurrentWidget(_labelPage);
    // Stays disabled until recordingAccessChanged finds some right again.
    _filterGroupBox->setEnabled(false);
    stopPlayWidget();
}

void MainWindow::stopPlayWidget()
{
    _playWidget->stop();
    _playWidget->setPlayEnabled(false);
}

void MainWindow::filterChanged()
{
    ESL_DEBUG_PRINT(3, "MainWindow::filterChanged()\n");
    // The rows on screen no longer match the filter, so the table makes way for a text until
    // refresh is asked for.
    _noTableLabel->setText(translate(tsFilterChanged));
    _tableWidgetStack->setCurrentWidget(_labelPage);
    _table->setSqlCursor(nullptr);
    currentRowChanged();
    _fromDateTimeEdit->setEnabled(_fromCheckBox->isChecked());
    _toDateTimeEdit->setEnabled(_toCheckBox->isChecked());
    // The date fields work without a session, but the lists below are loaded from the database.
    if (sessionEnded())
        return;
    _agentComboBox->setEnabled(_agentCheckBox->isChecked());
    // The list is loaded when the box is first ticked, if nothing has filled it yet; later reloads
    // come from refresh.
    if (_agentComboBox->isEnabled() && !_userController.isPopulated())
        _userController.refresh();
    _acdGroupComboBox->setEnabled(_acdGroupCheckBox->isChecked());
    if (_acdGroupComboBox->isEnabled() && !_groupController.isPopulated())
        _groupController.refresh();
}

DBCallFilter MainWindow::currentFilter() const
{
    // An unticked box leaves its part of the filter at the default. A ticked agent or group box
    // with "<empty>" selected passes the id 0, which differs from not setting it.
    DBCallFilter filter;
    if (_fromCheckBox->isChecked())
        filter.setFrom(_fromDateTimeEdit->dateTime());
    if (_toCheckBox->isChecked())
        filter.setTo(_toDateTimeEdit->dateTime());
    if (_agentCheckBox->isChecked())
        filter.setUser(_userController.currentId());
    if (_acdGroupCheckBox->isChecked())
        filter.setGroup(_groupController.currentId());
    filter.showCalls = _callsCheckBox->isChecked();
    filter.showChats = _webChatsCheckBox->isChecked();
    return filter;
}

void MainWindow::refresh()
{
    if (sessionEnded())
        return;
    ESL_DEBUG_PRINT(3, "MainWindow::refresh()\n");
    _tableWidgetStack->setCurrentWidget(_tablePage);
    // The current row is read before its cursor goes.
    const int previousRow = _table->currentRow();
    const QSqlRecord* previous = _table->currentRecord();
    bool previousValid = false;
    // The number is copied out now, because the record may not be used after its cursor is dropped
    // below. Without a readable CRID, previousValid stays false and no row is restored.
    const qint64 previousCrid = previous ? previous->value(QStringLiteral("CRID")).toLongLong(&previousValid) : -1;
    _table->setSqlCursor(nullptr);
    // A disabled list takes no part in the filter and is not reloaded.
    if (_agentComboBox->isEnabled())
        _userController.refresh();
    if (_acdGroupComboBox->isEnabled())
        _groupController.refresh();
    if (sessionEnded())
        return;
    DBCallData& callData = DBData::instance()->callData;
    // Built after the lists are reloaded, so it takes the selection as it stands now and not an id
    // that has just left the list.
    callData.setFilter(currentFilter());
    _table->setSqlCursor(callData.createCursor());
    // The old row number is tried first and kept only if that row still holds the same CRID. If
    // row 5 held CRID 70 and a new call pushed it to row 6, row 5 now shows another CRID and the
    // selection goes to row 0.
    if (previousValid && previousRow >= 0)
        _table->setCurrentCell(previousRow, 0);
    const QSqlRecord* current = _table->currentRecord();
    bool sameValid = false;
    const bool sameRecording =
        current && current->value(QStringLiteral("CRID")).toLongLong(&sameValid) == previousCrid && sameValid;
    // The second half covers a table that has rows but no current one, for example when it has
    // become shorter than the old row number.
    if ((previousValid && current && !sameRecording) || (!current && _table->numRows() > 0))
        _table->setCurrentCell(0, 0);
    currentRowChanged();
}

void MainWindow::sort(int column)
{
    if (column < 0 || column >= VIEWER_COLUMNS_NUMBER || sessionEnded())
        return;
    ESL_DEBUG_PRINT(2, "MainWindow::sort(). Column - %i\n", column);
    // A column not yet among the keys starts in its own default direction.
    DBCallSort key{column, viewerColumns[column].descending ? 1 : 0};
    const auto found = std::find_if(_sortKeys.begin(), _sortKeys.end(),
                                    [column](const DBCallSort& existing) { return existing.column == column; });
    if (found != _sortKeys.end())
    {
        const bool first = found == _sortKeys.begin();
        // The leading column is reversed; one further back keeps its direction and moves to the
        // front. With keys (3 descending, 1 ascending), a click on 1 gives (1 ascending, 3
        // descending), and a second click gives (1 descending, 3 descending).
        key.descending = first ? !found->descending : found->descending;
        // The old key goes before the new one is added, so a column appears once in the list. The
        // erase invalidates found, which is why the direction is worked out first.
        _sortKeys.erase(found);
    }
    _sortKeys.prepend(key);
    _table->horizontalHeader()->setSortIndicator(column, key.descending ? Qt::DescendingOrder : Qt::AscendingOrder);
    DBData::instance()->callData.setSort(_sortKeys);
    refresh();
}

void MainWindow::currentRowChanged()
{
    ESL_DEBUG_PRINT(3, "MainWindow::currentRowChanged()\n");
    const QSqlRecord* record = _table->currentRecord();
    // No record counts as no call, so an empty table shows the chat view, and no history is loaded
    // into it.
    const bool call = isCallRecording(record);
    _toolGroupBox->setVisible(call);
    _webChatHistoryView->setVisible(!call);
    if (call)
        _playWidget->setPlayEnabled(isAccessAllowed(record, rrPlay));
    else if (record && !sessionEnded())
        showWebChatSessionHistory(record);
}

void MainWindow::onLogout(LogoutCause cause)
{
    ESL_DEBUG_PRINT(2, "MainWindow::onLogout()\n");
    // Only the lost connection counts as a failure; the other two causes set EXIT_SUCCESS.
    switch (cause)
    {
    case lcConnectionLost: forcedClose(translate(tsConnectionLost), SessionEnd::failed); break;
    case lcForcedLogout: forcedClose(translate(tsLoggedOutElsewhere), SessionEnd::asked); break;
    case lcUserDeleted: forcedClose(translate(tsAccountDisabled), SessionEnd::asked); break;
    }
}

void MainWindow::forcedClose(const QString& reason, SessionEnd end)
{
    // The reason box runs a nested event loop in which a second cause can
    // arrive; the user hears of the end once.
    if (_forcedClosing)
        return;
    // Set before anything is closed, so that sessionEnded holds for any handler that runs during
    // the steps below.
    _forcedClosing = true;
    _exitStatus = end == SessionEnd::failed ? EXIT_FAILURE : EXIT_SUCCESS;
    ESL_DEBUG_PRINT(3, "MainWindow::forcedClose(). Reason - %s\n", reason.toLocal8Bit().constData());
    _accessInitTimer.stop();
    // The database connection rides on the session: it says goodbye first.
    DBConnection::close();
    QJConnection::instance()->close();
    // The window is emptied before the message box opens, as it may stay visible behind it.
    _noTableLabel->clear();
    _tableWidgetStack->setCurrentWidget(_labelPage);
    _agentComboBox->clear();
    _acdGroupComboBox->clear();
    stopPlayWidget();
    if (end == SessionEnd::failed)
        criticalMessage(reason, this);
    else
        informationMessage(reason, this);
    // Reached after the user has dismissed the box; closeEvent then calls stop.
    close();
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    MainForm::closeEvent(event);
    stop();
}

bool MainWindow::isCallRecording(const QSqlRecord* record)
{
    // A NULL media type reads as false and so counts as a call.
    return record && !record->value(VC_MEDIA_TYPE).toBool();
}

bool MainWindow::isAccessAllowed(const QSqlRecord* record, int right)
{
    // Without a sign-in the user id is the invalid one, which a call without
    // a user would match.
    if (!QJConnection::instance()->isLoggedIn())
        return false;
    // Gathers the signed-in user's rights; the overload below decides from its arguments alone,
    // without touching the session.
    const RecordingAccess* access = RecordingAccess::instance();
    return isAccessAllowed(
        record, right,
        RecordingRights{access->profile(), access->groupAccess(), idOf(QJConnection::instance()->userId())});
}

bool MainWindow::isAccessAllowed(const QSqlRecord* record, int right, const RecordingRights& rights)
{
    // The checks run from the special to the general: emergency calls, then the profile's flags,
    // then the user's level in the call's group. The first that applies settles the answer.
    if (!record)
        return false;
    const qint64 group = idField(*record, "ACDGroupID");
    const qint64 user = idField(*record, "UserID");
    bool emergencyRead = false;
    const int emergency = record->value(VC_IS_EMERGENCY).toInt(&emergencyRead);
    const RightFlags flags = flagsOf(rights.profile, right);
    // An emergency call depends on the emergency flag alone, so neither a personal or group flag
    // nor a supervisor level opens it. A value that cannot be read as a number is treated as an
    // ordinary call.
    if (emergencyRead && emergency != 0)
        return flags.emergency;
    // The personal flag covers calls without a group, the group flag those with one.
    if ((flags.personal && group == noId64) || (flags.group && group != noId64))
        return true;
    for (auto it = rights.groupAccess.cbegin(); it != rights.groupAccess.cend(); ++it)
    {
        // The entry of the call's group decides, whether it allows or refuses. With gaViewOwn
        // there, user 7 may play a call whose UserID is 7, but not one whose UserID is 8, and may
        // manage neither.
        if (idOf(it.key()) == group)
            return levelAllows(it.value(), right, user == rights.userId);
    }
    return false;
}

} // namespace Pemtor
