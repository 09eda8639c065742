// The viewer's one window: the call list with its filters, sort keys and
// table, playing a recording, the recording actions and a chat's transcript.
// It stays hidden until the user's access rights are known.
#pragma once

#include <QList>
#include <QMap>
#include <QMenu>
#include <QPoint>
#include <QSqlRecord>
#include <QString>
#include <QTimer>
#include <cstdlib>

#include "ipc/common_types.h"
#include "viewer/database/db_call_data.h"
#include "viewer/playback/decoder.h"
#include "viewer/playback/wav_stream.h"
#include "viewer/session/logout_cause.h"
#include "viewer/session/recording_access.h"
#include "viewer/windows/db_combo_box_controller.h"
#include "viewer/windows/forms/main_form.h"

class QCloseEvent;

namespace Quib {
class IProgressCallback;
}

namespace Pemtor {

class ProgressIndicator;

// The rights a record is checked against.
enum RecordingRight
{
    rrManage = 0,
    rrPlay = 1
};

// What a record is checked against, apart from the record: the profile,
// the group levels and the signed-in user in 64-bit form.
struct RecordingRights
{
    const RecordingProfile& profile;
    const QMap<DB_ID, GroupAccess>& groupAccess;
    qint64 userId;
};

class MainWindow : public MainForm
{
    Q_OBJECT

public:
    explicit MainWindow(QWidget* parent = nullptr, const char* name = nullptr, Qt::WindowFlags fl = Qt::WindowFlags());
    ~MainWindow() override;

    // Whether the signed-in user may manage or play the record (null: none);
    // false while nobody is signed in.
    static bool isAccessAllowed(const QSqlRecord* record, int right);
    static bool isAccessAllowed(const QSqlRecord* record, int right, const RecordingRights& rights);
    // The record exists and is a call, not a chat.
    static bool isCallRecording(const QSqlRecord* record);

    // How long the window waits for the rights; restarts the wait (tests).
    void setAccessWaitLimit(int milliseconds);

    // What the program's exit status is once the window has closed: 1 when
    // it ended the session on an error it showed, otherwise (closed by the
    // user, or an end the QJ system asked for) 0.
    int exitStatus() const { return _exitStatus; }

public slots:
    void recordingAccessInitiated();
    void recordingAccessInitTimeout();
    void recordingAccessChanged();
    void filterChanged();
    void refresh();
    void sort(int column);
    void currentRowChanged();
    void cellDoubleClicked(int row, int column, int button);
    void cellContextMenuRequested(int row, int column, const QPoint& pos);
    void saveSelectedRecordings();
    void playCurrentRecording();
    void playOrStopCurrentRecording();
    void deleteCurrentRecording();
    void copyCurrentRecording();
    void stoppedDecoding(bool success);
    // The session ended: tell the user why and close.
    void onLogout(Pemtor::LogoutCause cause);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    // Why the window ends the session: the QJ system asked for it, or it failed.
    enum class SessionEnd
    {
        asked,
        failed
    };

    // Construction steps.
    void setUpLook();
    void setUpRefreshKeys();
    void initSoundEngine();
    void connectSignals();
    void connectRights();
    // The session ended (or is ending): nothing may touch the database or
    // the session any more.
    bool sessionEnded() const;

    // The call list.
    void freeze(const QString& reason);
    // Ends the session and closes the window after showing the reason (in a
    // critical box when it failed); a session ends once, so later calls do
    // nothing.
    void forcedClose(const QString& reason, SessionEnd end);
    bool hasNoRecordingAccess() const;
    void addColumns();
    void sizeColumns();
    DBCallFilter currentFilter() const;
    void stopPlayWidget();

    // Playing a recording.
    void playRecording(const QSqlRecord* record);
    bool startDownload(const QSqlRecord* record, bool withoutStream, Quib::IProgressCallback* progress);
    void stop();
    void deleteFiles();
    void deleteRrtpFile();
    void deleteWavFile();
    QString makeWavFileName();
    // A new file only the user may read, in the private temporary folder, to
    // hold a recording; empty after a box that says why there is none.
    QString privateTempFile(const char* suffix);

    // The recording actions.
    int recordingsSelected();
    bool isAccessToSelectedRecordingsAllowed(int right);
    void loadRecording(const QSqlRecord* record, const QString& target, ProgressIndicator* progress);
    static QString recordingFileName(const QSqlRecord& record, int counter);
    void showWebChatSessionHistory(const QSqlRecord* record);

    QTimer _accessInitTimer;
    DBComboBoxController _userController;
    DBComboBoxController _groupController;
    QList<DBCallSort> _sortKeys;
    QMenu* _contextMenu;
    Decoder _decoder;
    WavStream _wavStream;
    QString _localRrtpFileName;
    QString _wavFileName;
    qint64 _crid = -1;
    bool _decoded = false;
    bool _forcedClosing = false;
    int _exitStatus = EXIT_SUCCESS;
    bool _initiated = false;
};

} // namespace Pemtor
