// The signed-in user's rights over recorded calls: the call-recording
// profile and the access level per ACD group, kept up to date from the QJ
// system's notifications for the call queries and the main window.
#pragma once

#include <memory>

#include <QMap>
#include <QObject>
#include <QString>

#include "esl/esl_types.h"
#include "ipc/callrec_profile.h"
#include "ipc/change_records.h"
#include "ipc/common_types.h"
#include "ipc/db_id_order.h"
#include "viewer/session/logout_cause.h"

namespace Pemtor {

class RecordingAccessSession;

// The access level in one ACD group: 0 none, 1 own calls (craViewOwn),
// 2 all calls (craViewAll), 3 supervisor (see, play and delete all calls).
// Only 1 to 3 are ever stored.
using GroupAccess = int;
constexpr GroupAccess gaNoAccess = craNoAccess;
constexpr GroupAccess gaViewOwn = craViewOwn;
constexpr GroupAccess gaViewAll = craViewAll;
constexpr GroupAccess gaSupervisor = 3;

// The profile's fields before its id, in the same order; all zero and no
// name while no profile is known.
struct RecordingProfile
{
    QString Profile_Name;
    bool Call_Rec_On_Demand = false;
    bool Auto_Call_Rec = false;
    bool Manage_Personal = false;
    bool Manage_Group = false;
    bool Manage_Emergency = false;
    bool Play_Personal = false;
    bool Play_Group = false;
    bool Play_Emergency = false;
    ECRP_ControlProperties_set ControlProperties{};
    ESL_INT32 HomeSystem = 0;
    ESL_INT32 ModifiedSystem = 0;
    TStamp ModifiedTS{};
};

class RecordingAccess : public QObject
{
    Q_OBJECT

public:
    // The one object of the program, an ESL_Singleton made on first use on
    // the GUI thread over the QJ connection, which must exist by then.
    static RecordingAccess* instance();

    RecordingAccess();
    // Over another session (tests); the notifications still come from the
    // program's MessageReceiver.
    explicit RecordingAccess(std::unique_ptr<RecordingAccessSession> session);
    ~RecordingAccess() override;
    RecordingAccess(const RecordingAccess&) = delete;
    RecordingAccess& operator=(const RecordingAccess&) = delete;

    // Both the assignment list and the profile (or its absence) are known.
    bool isInitialized() const { return _assignmentsInitiated && _profileInitiated; }
    const RecordingProfile& profile() const { return _profile; }
    const QMap<DB_ID, GroupAccess>& groupAccess() const { return _groupAccess; }
    // The sign-in these rights belong to, for the parts that compare a call's
    // user with the signed-in one.
    const RecordingAccessSession& session() const { return *_session; }

signals:
    void recordingAccessInitiated();
    void recordingAccessChanged();

public slots:
    void opAssignment(TChangeOpAssignBody opAssign);
    void userInfo(TChangeUserInfo info);
    void callRecProfileDeleted(DB_ID profileId);
    void callRecProfileChanged(CallRecProfile profileData);
    void onLogout(Pemtor::LogoutCause cause);

private:
    void connectNotifications();
    void receiveInitialList(const AgentAssignmentList& list);
    bool addAssignment(const AgentAssignment& assignment);
    bool updateAssignment(const AgentAssignment& assignment);
    bool deleteAssignment(const DB_ID& userId, const DB_ID& systemServiceId);
    void setProfileId(const DB_ID& newId);
    void clearProfile();
    // Emits recordingAccessChanged() once initialised; before that sets the
    // flag and emits recordingAccessInitiated() when this completes the rights.
    void announce(bool& flag);

    std::unique_ptr<RecordingAccessSession> _session;
    QMap<DB_ID, GroupAccess> _groupAccess;
    bool _assignmentsInitiated = false;
    DB_ID _profileId{0, -1};
    RecordingProfile _profile;
    bool _profileInitiated = false;
};

} // namespace Pemtor
