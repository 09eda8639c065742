// The main window's recording actions: the context menu, deleting, copying
// descriptions, saving as WAV files, and showing a chat's transcript.
//
// Message boxes, file dialogs and the save's waits turn the event loop, and
// a logout or a rights change can arrive there. After each of them an
// operation goes on only while the session lasts and the table still holds
// the rows it began with; otherwise it ends without a word.
#include <QAction>
#include <QClipboard>
#include <QDateTime>
#include <QFile>
#include <QGuiApplication>
#include <QLocale>
#include <QMap>
#include <QPointer>
#include <QTextBoundaryFinder>

#include "esl/esl_assert.h"
#include "esl/esl_debug_group.h"
#include "esl/esl_exception.h"
#include "support/app/app_folders.h"
#include "support/io/file_names.h"
#include "support/io/file_tools.h"
#include "support/io/unique_names.h"
#include "viewer/database/optimal_sql_select_cursor.h"
#include "viewer/database/viewer_columns.h"
#include "viewer/playback/file_manager.h"
#include "viewer/session/qj_connection.h"
#include "viewer/time_texts.h"
#include "viewer/translatable_string.h"
#include "viewer/windows/file_dialogs.h"
#include "viewer/windows/main_window.h"
#include "viewer/windows/message_boxes.h"
#include "viewer/windows/pemtor_table.h"
#include "viewer/windows/play_widget.h"
#include "viewer/windows/progress_indicator.h"
#include "viewer/windows/transcript_limit.h"
#include "viewer/windows/web_chat_session_history.h"
#include "viewer/windows/web_chat_session_history_view.h"

// Works on the rows selected in the call table: an action seeks them one by one, and deleting and
// saving check the user's right to each record before they touch it. Deleting gathers and checks
// everything first, asks, and then hands the ids to the QJ connection in one call. Saving goes
// through loadRecording, which reuses the decoded WAV file or has startDownload fetch one. Saving,
// playing and the chat transcript share _crid and the temporary file names, so fetching one gives
// up the files held for another.
ESL_DEBUG_GROUP(main_window)

namespace Pemtor {

namespace {

// The ids travel as each action's data. They do not decide what a choice does, since every entry
// is connected straight to its slot.
enum MenuId
{
    miPlay = 1,
    miDelete = 2,
    miCopyDescription = 3,
    miSave = 4
};

// The indicator's range is this times the recordings being saved: 100 for one, 300 for three.
const int stepsPerRecording = 100;
const char* const wavSuffix = ".wav";
const char* const chatSuffix = ".chat";
const char* const partSuffix = ".part";
// The text becomes part of a file name, so hyphens part the hours, minutes and seconds: Windows
// refuses a colon there.
const char* const savedTimeFormat = "yyyy.MM.dd hh-mm-ss";

// The folder of the last save, kept while the program runs.
QString& lastSaveFolder()
{
    // Empty until the first accepted save. A single save stores the target's folder and a save of
    // several the chosen one, and the next dialog of either kind starts there.
    static QString folder;
    return folder;
}

// The rows an operation began with: the table's cursor at its start.
using RowsGuard = QPointer<OptimalSqlSelectCursor>;

// True only while the cursor seen at the start still exists and is still the table's. QPointer
// turns null when its object is destroyed, so the first test also keeps two null pointers from
// passing as the same rows.
bool sameRows(const RowsGuard& rows, PemtorTable* table)
{
    return rows && rows == table->sqlCursor();
}

// On failure id becomes 0, so only the return value tells a missing number from a stored 0.
bool readId(const QSqlRecord& record, const char* field, qint64& id)
{
    bool ok = false;
    id = record.value(QLatin1String(field)).toLongLong(&ok);
    return ok;
}

// Drops readId's verdict and gives 0 for a field without a number. Deleting calls readId itself,
// because there such a record has to end the operation.
qint64 cridOf(const QSqlRecord& record)
{
    qint64 crid = 0;
    readId(record, "CRID", crid);
    return crid;
}

QString localTime(const QSqlRecord& record)
{
    QDateTime time = record.value(VC_CALL_TIME).toDateTime();
    return utcToLocal(time).toString(QLatin1String(savedTimeFormat));
}

// The template is filled in one pass, so a field holding "%2" stays as it is.
QString descriptionLine(const QSqlRecord& record)
{
    const QString group = record.value(VC_GROUP_NAME).toString();
    const QString user = record.value(VC_USER_NAME).toString();
    QDateTime time = record.value(VC_CALL_TIME).toDateTime();
    const QString media = translate(record.value(VC_MEDIA_TYPE).toBool() ? tsChat : tsCall);
    const QString direction = translate(record.value(VC_IS_INBOUND).toBool() ? tsInbound : tsOutbound);
    const QString kind = translate(record.value(VC_IS_EMERGENCY).toBool() ? tsEmergency : tsRegular);
    const QString date = QLocale::system().toString(utcToLocal(time), QLocale::ShortFormat);
    const QString party = record.value(VC_EXTERNAL_PARTY).toString();
    const QString length = durationText(record.value(VC_DURATION).toInt());
    // The templates take different numbers of arguments: eight with a group, seven with only a
    // user, six with neither. A group decides first, so with a group and no user the user's place
    // is filled with empty text.
    if (!group.isEmpty())
        return translate(tsSessionDescriptionGroup).arg(media, direction, kind, date, party, user, group, length);
    if (!user.isEmpty())
        return translate(tsSessionDescriptionUser).arg(media, direction, kind, date, party, user, length);
    return translate(tsSessionDescription).arg(media, direction, kind, date, party, length);
}

// The WAV file goes to a temporary file beside the target, renamed over it
// once complete, so a failed copy never leaves half a file or harms an
// existing one. Its name is short, since the target's may already use the
// longest name the file system takes.
bool copyOver(const QString& source, const QString& target)
{
    // Being in the target's own folder keeps both names on one volume, so the last step is a plain
    // rename and not another copy.
    const QString temporary = uniqueFileName(fileDirPath(target), QLatin1String(partSuffix));
    if (copyFile(source, temporary) && renamePath(temporary, target))
        return true;
    // Reached when either step failed: a failed copy may have left part of a file, a failed rename
    // a whole one.
    removeFile(temporary);
    return false;
}

} // namespace

// Builds the menu anew for each request. Whether Play and Save appear depends on the current
// record being a call, while Save and Delete are enabled only if every selected row grants the
// right. A chat as the current row leaves just the copy and delete entries.
void MainWindow::cellContextMenuRequested(int row, int column, const QPoint& pos)
{
    ESL_DEBUG_PRINT(5, "MainWindow::cellContextMenuRequested(%i, %i)\n", row, column);
    const int selected = recordingsSelected();
    if (selected == 0)
        return;
    // clear deletes the actions the menu owns, and their connections go with them, so entries do
    // not pile up from one opening to the next.
    _contextMenu->clear();
    const QSqlRecord* current = _table->currentRecord();
    // Both answers are taken now because the checks on the selection further down seek other rows,
    // after which current may no longer hold this record.
    const bool call = isCallRecording(current);
    const bool mayPlayCurrent = call && isAccessAllowed(current, rrPlay);
    auto addEntry = [this](TranslatableString text, MenuId id, void (MainWindow::*slot)()) {
        QAction* action = _contextMenu->addAction(translate(text));
        action->setData(static_cast<int>(id));
        connect(action, &QAction::triggered, this, slot);
        return action;
    };
    if (call)
        addEntry(tsPlay, miPlay, &MainWindow::playCurrentRecording)->setEnabled(mayPlayCurrent);
    addEntry(tsCopyDescription, miCopyDescription, &MainWindow::copyCurrentRecording);
    QAction* remove = addEntry(tsDelete, miDelete, &MainWindow::deleteCurrentRecording);
    if (call)
    {
        QAction* save =
            addEntry(selected == 1 ? tsSaveToFile : tsSaveToFiles, miSave, &MainWindow::saveSelectedRecordings);
        save->setEnabled(isAccessToSelectedRecordingsAllowed(rrPlay));
    }
    remove->setEnabled(isAccessToSelectedRecordingsAllowed(rrManage));
    // popup, not exec: the menu's choice arrives through the event loop like
    // any other request.
    _contextMenu->popup(pos);
}

// Counts from the selected ranges alone and reads no row. The menu and the save take 0 as nothing
// to do.
int MainWindow::recordingsSelected()
{
    ESL_DEBUG_PRINT(5, "MainWindow::recordingsSelected()\n");
    int count = 0;
    for (const TableSelection& selection : _table->selections())
        count += selection.numRows();
    return count;
}

// All or nothing: one row that cannot be read or lacks the right refuses the whole selection, and
// an empty selection is refused too. It moves the table to other rows, so a record pointer
// obtained earlier must not be used afterwards.
bool MainWindow::isAccessToSelectedRecordingsAllowed(int right)
{
    const QList<TableSelection> selections = _table->selections();
    if (selections.isEmpty())
        return false;
    ESL_DEBUG_PRINT(3, "MainWindow::isAccessToSelectedRecordingsAllowed()\n");
    for (const TableSelection& selection : selections)
    {
        for (int row = selection.topRow; row <= selection.bottomRow; ++row)
        {
            const QSqlRecord* record = _table->seek(row);
            if (!record)
            {
                ESL_DEBUG_PRINT(0, "MainWindow::isAccessToSelectedRecordingsAllowed(): Failed to seek the cursor for a "
                                   "call recording\n");
                return false;
            }
            if (!isAccessAllowed(record, right))
                return false;
        }
    }
    return true;
}

// Takes the whole selection, not just the current row. Nothing is changed while the rows are
// checked and collected, so a refusal at the last row leaves all of them in place.
void MainWindow::deleteCurrentRecording()
{
    ESL_DEBUG_PRINT(2, "MainWindow::deleteCurrentRecording()\n");
    if (!_table->currentRecord())
    {
        ESL_DEBUG_PRINT(0, "MainWindow::deleteCurrentRecording(): Deletion requested for an absent call recording\n");
        criticalMessage(translate(tsUnexpectedError), this);
        return;
    }
    const RowsGuard rows(_table->sqlCursor());
    // Ids grouped by the node that holds them: recordings 11 and 13 on node 1 and 12 on node 2
    // give 1 with 11, 13 and 2 with 12.
    QMap<qint64, QList<qint64>> cridsByNode;
    bool stopPlaying = false;
    for (const TableSelection& selection : _table->selections())
    {
        // A range that starts before row 0 is passed over whole, so it never reaches the seek,
        // where a missing record would abort the deletion.
        if (selection.topRow < 0)
            continue;
        for (int row = selection.topRow; row <= selection.bottomRow; ++row)
        {
            const QSqlRecord* record = _table->seek(row);
            if (!record)
            {
                ESL_DEBUG_PRINT(
                    0, "MainWindow::deleteCurrentRecording(): Failed to seek cursor for this call recording\n");
                criticalMessage(translate(tsUnexpectedError), this);
                return;
            }
            // One refused row ends the whole deletion. Returning straight after the box also means
            // that neither the record nor the selection is used once the event loop has turned.
            if (!isAccessAllowed(record, rrManage))
            {
                criticalMessage(translate(tsNoDeletePermission), this);
                return;
            }
            qint64 crid = 0;
            qint64 node = 0;
            if (!readId(*record, "CRID", crid))
            {
                ESL_DEBUG_PRINT(
                    0, "MainWindow::deleteCurrentRecording(): Failed to retrieve CRID for this call recording\n");
                criticalMessage(translate(tsUnexpectedError), this);
                return;
            }
            if (!readId(*record, "NodeID", node))
            {
                ESL_DEBUG_PRINT(
                    0, "MainWindow::deleteCurrentRecording(): Failed to retrieve node Id for this call recording\n");
                criticalMessage(translate(tsUnexpectedError), this);
                return;
            }
            cridsByNode[node].append(crid);
            // Only noted here. The player is stopped after the user has confirmed, so declining
            // leaves the recording playing.
            if (_playWidget->isPlaying() && crid == _crid)
                stopPlaying = true;
        }
    }
    // 0 is the one answer that goes on to delete.
    if (questionMessage(translate(tsConfirmDelete), true, this) != 0)
        return;
    if (sessionEnded() || !sameRows(rows, _table))
        return;
    if (stopPlaying)
        _playWidget->stop();

    QList<qint64> removed;
    QString error;
    bool success = false;
    try
    {
        success = QJConnection::instance()->removeRecordings(cridsByNode, &removed, &error);
    }
    catch (const ESL_Exception& e)
    {
        ESL_DEBUG_PRINT(0, "MainWindow::deleteCurrentRecording(): %s\n", e.message());
        // After an exception the box appears without details; the exception's own text goes to the
        // debug output only.
        error.clear();
    }
    if (sessionEnded())
        return;
    if (success)
    {
        // Steps to the next row, or from the last row to the one before it: with five rows, row 2
        // moves to 3 and row 4 also to 3. A sole row stays current.
        const int current = _table->currentRow();
        if (current < _table->numRows() - 1)
            _table->setCurrentCell(current + 1, 0);
        else if (current > 0)
            _table->setCurrentCell(current - 1, 0);
    }
    else
    {
        criticalMessage(translate(tsDeleteError).arg(error), this);
        // The box may have let a logout in, and refresh must not reach for the database after
        // that.
        if (sessionEnded())
            return;
    }
    // The rows change only as the database now says, never by a local edit.
    refresh();
}

// Collects one line for each selected row, with line breaks only between them, and sets the
// clipboard at the very end. A row that cannot be read therefore leaves the clipboard as it was.
void MainWindow::copyCurrentRecording()
{
    ESL_DEBUG_PRINT(2, "MainWindow::copyCurrentRecording()\n");
    QString text;
    for (const TableSelection& selection : _table->selections())
    {
        for (int row = selection.topRow; row <= selection.bottomRow; ++row)
        {
            const QSqlRecord* record = _table->seek(row);
            if (!record)
            {
                ESL_DEBUG_PRINT(0,
                                "MainWindow::copyCurrentRecording(): Failed to seek cursor for this call recording\n");
                criticalMessage(translate(tsUnexpectedError), this);
                return;
            }
            if (!text.isEmpty())
                text += QLatin1Char('\n');
            text += descriptionLine(*record);
        }
    }
    QGuiApplication::clipboard()->setText(text, QClipboard::Clipboard);
}

// A single recording asks for a file name, which the user may change. Several ask only for a
// folder, and the files are named here. Both ways end in loadRecording, once for each recording.
void MainWindow::saveSelectedRecordings()
{
    const int selected = recordingsSelected();
    if (selected == 0)
        return;
    ESL_DEBUG_PRINT(2, "MainWindow::saveSelectedRecordings()\n");
    const RowsGuard rows(_table->sqlCursor());
    const QString downloading = translate(tsDownloading);
    const QString cancel = translate(tsCancel);

    if (selected == 1)
    {
        const QSqlRecord* current = _table->currentRecord();
        if (!current)
            return;
        // A copy, because the file dialog turns the event loop and the table may read another row
        // before the record is used again.
        const QSqlRecord record = *current;
        const QString suggested = absolutePathInDir(lastSaveFolder(), recordingFileName(record, 0));
        const QString target = saveFileName(suggested, translate(tsWavFileFilter).arg(QLatin1String(wavSuffix)), this);
        if (target.isEmpty() || sessionEnded() || !sameRows(rows, _table))
            return;
        lastSaveFolder() = fileDirPath(target);
        ProgressIndicator indicator(downloading, cancel, stepsPerRecording, this);
        loadRecording(&record, target, &indicator);
        return;
    }

    const QString folder = existingFolder(lastSaveFolder(), this);
    if (folder.isEmpty() || sessionEnded() || !sameRows(rows, _table))
        return;
    lastSaveFolder() = folder;
    // One indicator serves the whole batch, so a cancel ends all the remaining rows and not just
    // the recording in hand.
    ProgressIndicator indicator(downloading, cancel, selected * stepsPerRecording, this);
    QStringList namesUsed;
    for (const TableSelection& selection : _table->selections())
    {
        for (int row = selection.topRow; row <= selection.bottomRow; ++row)
        {
            const QSqlRecord* seeked = _table->seek(row);
            if (!seeked)
            {
                ESL_DEBUG_PRINT(
                    0, "MainWindow::saveSelectedRecordings(): Failed to seek the cursor for a call recording\n");
                criticalMessage(translate(tsUnexpectedError), this);
                return;
            }
            // A copy: the waits below may move the table's cursor.
            const QSqlRecord record = *seeked;
            QString name;
            // The condition both builds the name and tests it, hence the empty body. Two calls
            // with the same party and the same second differ by the counter: the first has none,
            // the second gets [1] before .wav, a third [2]. Only names from this save are
            // compared.
            for (int counter = 0; namesUsed.contains(name = recordingFileName(record, counter)); ++counter)
            {}
            namesUsed.append(name);
            loadRecording(&record, absolutePathInDir(folder, name), &indicator);
            // loadRecording abandons the indicator after a lost right, a broken wait or a failed
            // write, and that ends the batch. When a download does not start, it returns without
            // abandoning, and the next row gets its turn.
            if (indicator.wasCanceled() || indicator.isAbandoned() || sessionEnded() || !sameRows(rows, _table))
                return;
        }
    }
}

// Writes one recording to target. If it is not the one already decoded, it is downloaded and
// decoded first, and the method waits for that. The decoded file is kept afterwards, so playing or
// saving the same recording again needs no new download.
void MainWindow::loadRecording(const QSqlRecord* record, const QString& target, ProgressIndicator* progress)
{
    ESL_ASSERT(progress != NULL);
    ESL_DEBUG_PRINT(4, "MainWindow::loadRecording()\n");
    const qint64 crid = cridOf(*record);
    // Checked for each recording just before its use, since the rights may have changed while a
    // dialog was open or an earlier row was being fetched.
    if (!isAccessAllowed(record, rrPlay))
    {
        ESL_DEBUG_PRINT(1, "MainWindow::loadRecording(): no permission to play the recording %lld any more\n",
                        static_cast<long long>(crid));
        progress->abandon();
        return;
    }
    // All three conditions are needed. _crid is set as soon as a download starts, and a chat's
    // transcript takes over _crid and empties _wavFileName but leaves _decoded as it was.
    if (!(_decoded && !_wavFileName.isEmpty() && crid == _crid))
    {
        if (startDownload(record, true, progress))
        {
            FileManager* fileManager = FileManager::instance();
            // This connection and the next are undone after the wait. In a batch the indicator and
            // the file manager live on to the next row, and the connections would otherwise add up
            // with each recording.
            const QMetaObject::Connection cancelled =
                connect(progress, &QProgressDialog::canceled, fileManager, [fileManager] { fileManager->stop(false); });
            const QMetaObject::Connection loggedOut =
                connect(QJConnection::instance(), &QJConnection::onLogout, progress, &ProgressIndicator::stopWaiting);
            // startDownload has set _decoded to false. stoppedDecoding can set it to true while
            // the event loop turns in here, and the test before the copy relies on that.
            const bool done = progress->waitForDone();
            disconnect(cancelled);
            disconnect(loggedOut);
            if (!done)
            {
                // The loop ended without the transfer (the program quits, the
                // session ended): nothing of this recording is written.
                fileManager->stop(false);
                progress->abandon();
                return;
            }
        }
        progress->completeRecording();
    }
    // A cancel may arrive when the decoding has already succeeded, so _decoded alone does not
    // allow the write.
    if (!_decoded || progress->wasCanceled() || sessionEnded())
        return;
    if (!copyOver(_wavFileName, target))
    {
        criticalMessage(translate(tsCannotWriteLocalFile).arg(target), this);
        progress->abandon();
    }
}

// The name is the party, a space, the local time, the counter in brackets unless it is 0, and
// .wav. The same record and counter give the same name, which is why the save raises the counter
// until the name is free.
QString MainWindow::recordingFileName(const QSqlRecord& record, int counter)
{
    const QString tail =
        localTime(record) + (counter != 0 ? QStringLiteral("[%1]").arg(counter) : QString()) + QLatin1String(wavSuffix);
    const QString party = record.value(VC_EXTERNAL_PARTY).toString();
    // A name too long for the file system loses the end of the party, never
    // the time or the counter. The name shows in the save dialog: it is cut
    // only between characters as the reader sees them, never inside a flag,
    // an emoji sequence or a letter with its marks.
    QTextBoundaryFinder characters(QTextBoundaryFinder::Grapheme, party);
    characters.toEnd();
    // Begins with the whole party and drops one visible character from its end on each round. An
    // empty party skips the loop.
    for (qsizetype length = party.size(); length > 0; length = characters.toPreviousBoundary())
    {
        const QString name = validFileName(party.left(length) + QLatin1Char(' ') + tail);
        // Accepted only if the space and the whole tail came through unchanged. A name that lost
        // part of its end fails here, and a shorter party is tried.
        if (name.endsWith(QLatin1Char(' ') + tail))
            return name;
    }
    // Used when there is no party or when even its first character leaves no room: the time and
    // the counter still name the file.
    return validFileName(tail);
}

// Fetches the chat into a temporary file and shows it. Unlike a recording, it needs no decoder,
// and the file is read as soon as download returns.
void MainWindow::showWebChatSessionHistory(const QSqlRecord* record)
{
    ESL_DEBUG_PRINT(4, "MainWindow::showWebChatSessionHistory()\n");
    if (!record)
        return;
    const qint64 crid = cridOf(*record);
    // The chat asked for last is asked for again, so its transcript is left alone and no second
    // download begins.
    if (crid == _crid)
        return;
    if (!isAccessAllowed(record, rrPlay))
    {
        ESL_DEBUG_PRINT(1, "MainWindow::showWebChatSessionHistory(): no permission to read the chat %lld\n",
                        static_cast<long long>(crid));
        // Empties the view, so an earlier chat's text does not stand beside a row the user may not
        // read.
        _webChatHistoryView->setHistory(nullptr);
        return;
    }
    // What was held so far is given up: its files are removed and a running transfer is stopped
    // before the shared names pass to this chat.
    deleteFiles();
    FileManager* fileManager = FileManager::instance();
    fileManager->stop(false);
    // Kept in a local until it is known to be usable. _crid is still unchanged if no file could be
    // made, so the same chat can be asked for again.
    const QString localFile = privateTempFile(chatSuffix);
    if (localFile.isEmpty())
        return;
    _crid = crid;
    _localRrtpFileName = localFile;
    const QString transcriptFileName = _localRrtpFileName;
    const RowsGuard rows(_table->sqlCursor());
    bool downloaded = false;
    try
    {
        // Transcripts are fetched with a size limit; startDownload passes none for recordings.
        downloaded = fileManager->download(AT_VRM, _crid, _localRrtpFileName, true, nullptr, maxTranscriptBytes());
    }
    catch (const ESL_Exception& e)
    {
        ESL_DEBUG_PRINT(0, "MainWindow::showWebChatSessionHistory(): %s\n", e.message());
    }
    if (!downloaded)
    {
        // A transcript asked for from one of the download's boxes owns the name now.
        if (_localRrtpFileName != transcriptFileName)
            return;
        // What a failed download left is of no use.
        deleteRrtpFile();
    }
    // Comes after the cleanup, so a failed download's file is removed even when the session or the
    // rows are gone.
    if (sessionEnded() || !sameRows(rows, _table))
        return;
    if (!downloaded)
    {
        if (fileManager->exceededLimit())
            _webChatHistoryView->showTooLarge();
        return;
    }
    auto* history = new WebChatSessionHistory(_localRrtpFileName);
    history->load();
    _webChatHistoryView->setHistory(history);
}

} // namespace Pemtor
