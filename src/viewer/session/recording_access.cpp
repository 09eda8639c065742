/*
 * Keeps the signed-in user's rights to recordings in step with the notices that MessageReceiver
 * emits. The rights have two halves: an access level per group, built from an initial list and
 * then from single additions, updates and deletions, and one profile, whose id comes with the user
 * info and whose data follows through a subscription. Each half has its own initiated flag, and
 * recordingAccessInitiated goes out once the rights are complete, while recordingAccessChanged
 * reports changes. Assignments for another user and data for another profile are dropped. A logout
 * clears the profile.
 */
#include "viewer/session/recording_access.h"

#include <utility>

#include "esl/esl_assert.h"
#include "esl/esl_debug_group.h"
#include "esl/esl_singleton.h"
#include "ipc/callrec_settings.h"
#include "ipc/text/ipc_id_text.h"
#include "viewer/session/message_receiver.h"
#include "viewer/session/recording_access_session.h"

ESL_DEBUG_GROUP(recording_access)

namespace Pemtor {

namespace {

const char* yesNo(bool value)
{
    return value ? "true" : "false";
}

// Every assignment field, for the trace lines.
void traceAssignment(const char* where, const AgentAssignment& assignment)
{
    ESL_DEBUG_PRINT(
        2,
        "RecordingAccess::%s(): UserID = %s, SystemServiceID = %s, Enabled = %s, IsSupervisor = %s, "
        "Priority = %d, CallRecordMode = %s, CallRecordAccess = %s (%d), MailBoxAccess = %s\n",
        where, DB_ID_to_string(assignment.UserID).c_str(), DB_ID_to_string(assignment.SystemServiceID).c_str(),
        yesNo(assignment.Enabled), yesNo(assignment.IsSupervisor), static_cast<int>(assignment.Priority),
        NAME_CallRecordingMode(assignment.CallRecordMode), NAME_TCallRecordingAccess(assignment.CallRecordAccess),
        static_cast<int>(assignment.CallRecordAccess), yesNo(assignment.MailBoxAccess));
}

// A profile may come without a name; the null is replaced by an empty text because printing a null
// pointer with %s is undefined.
void traceProfile(const CallRecProfile& profile)
{
    ESL_DEBUG_PRINT(2,
                    "RecordingAccess::callRecProfileChanged(): Profile_Name = %s, Call_Rec_On_Demand = %s, "
                    "Auto_Call_Rec = %s, Manage_Personal = %s, Manage_Group = %s, Manage_Emergency = %s, "
                    "Play_Personal = %s, Play_Group = %s, Play_Emergency = %s, Profile_ID = %s\n",
                    profile.Profile_Name ? profile.Profile_Name : "", yesNo(profile.Call_Rec_On_Demand),
                    yesNo(profile.Auto_Call_Rec), yesNo(profile.Manage_Personal), yesNo(profile.Manage_Group),
                    yesNo(profile.Manage_Emergency), yesNo(profile.Play_Personal), yesNo(profile.Play_Group),
                    yesNo(profile.Play_Emergency), DB_ID_to_string(profile.Profile_ID).c_str());
}

// A level the QJ system does not define, negative ones too, grants nothing.
TCallRecordingAccess knownRecordAccess(TCallRecordingAccess access)
{
    // The range test relies on the levels between craNoAccess and craViewAll having no gaps.
    if (access >= craNoAccess && access <= craViewAll)
        return access;
    ESL_DEBUG_PRINT(1,
                    "RecordingAccess::updateAssignment(): Unknown call recording access type: %d. Reset to "
                    "craNoAccess.\n",
                    static_cast<int>(access));
    return craNoAccess;
}

// Being a supervisor outweighs the level sent along: an assignment with IsSupervisor and
// craNoAccess still gives gaSupervisor. For others the level is cast by number, so GroupAccess
// must keep the same values as TCallRecordingAccess from craNoAccess to craViewAll. An unknown
// level is traced for supervisors too, as it is checked before the choice.
GroupAccess levelOf(const AgentAssignment& assignment)
{
    const TCallRecordingAccess access = knownRecordAccess(assignment.CallRecordAccess);
    return assignment.IsSupervisor ? gaSupervisor : static_cast<GroupAccess>(access);
}

// Copies the record into fields the object can keep: the name becomes a QString of its own, since
// the record's text belongs to the event. A null name becomes an empty one. Profile_ID is left out
// because _profileId already holds it.
RecordingProfile profileFields(const CallRecProfile& profile)
{
    RecordingProfile fields;
    fields.Profile_Name = QString::fromUtf8(profile.Profile_Name ? profile.Profile_Name : "");
    fields.Call_Rec_On_Demand = profile.Call_Rec_On_Demand;
    fields.Auto_Call_Rec = profile.Auto_Call_Rec;
    fields.Manage_Personal = profile.Manage_Personal;
    fields.Manage_Group = profile.Manage_Group;
    fields.Manage_Emergency = profile.Manage_Emergency;
    fields.Play_Personal = profile.Play_Personal;
    fields.Play_Group = profile.Play_Group;
    fields.Play_Emergency = profile.Play_Emergency;
    fields.ControlProperties = profile.ControlProperties;
    fields.HomeSystem = profile.HomeSystem;
    fields.ModifiedSystem = profile.ModifiedSystem;
    fields.ModifiedTS = profile.ModifiedTS;
    return fields;
}

} // namespace

RecordingAccess* RecordingAccess::instance()
{
    return ESL_Singleton<RecordingAccess>::instance();
}

// Delegates to the constructor below, so both ways of building the object connect the same
// notifications.
RecordingAccess::RecordingAccess() : RecordingAccess(makeQJConnectionSession()) {}

RecordingAccess::RecordingAccess(std::unique_ptr<RecordingAccessSession> session)
    : QObject(nullptr), _session(std::move(session))
{
    // Needs _session in place, as the logout signal is connected from it.
    connectNotifications();
}

RecordingAccess::~RecordingAccess() = default;

void RecordingAccess::connectNotifications()
{
    // The records' texts and lists belong to the event being delivered: the
    // slots must run inside the emit, never queued.
    MessageReceiver* receiver = MessageReceiver::instance();
    // The connect call stands outside the assert, so it is made whatever the macro does with its
    // argument. The connection converts to false when Qt could not make it.
    const bool assignment = static_cast<bool>(
        connect(receiver, &MessageReceiver::opAssignment, this, &RecordingAccess::opAssignment, Qt::DirectConnection));
    ESL_ASSERT(assignment && "RecordingAccess: connect opAssignment(const TChangeOpAssignBody&) to opAssignment(const "
                             "TChangeOpAssignBody&)");
    const bool info = static_cast<bool>(
        connect(receiver, &MessageReceiver::userInfo, this, &RecordingAccess::userInfo, Qt::DirectConnection));
    ESL_ASSERT(info && "RecordingAccess: connect userInfo(const TChangeUserInfo&) to userInfo(const TChangeUserInfo&)");
    const bool deleted = static_cast<bool>(connect(receiver, &MessageReceiver::callRecProfileDeleted, this,
                                                   &RecordingAccess::callRecProfileDeleted, Qt::DirectConnection));
    ESL_ASSERT(deleted &&
               "RecordingAccess: connect callRecProfileDeleted(const DB_ID&) to callRecProfileDeleted(const DB_ID&)");
    const bool changed = static_cast<bool>(connect(receiver, &MessageReceiver::callRecProfileChanged, this,
                                                   &RecordingAccess::callRecProfileChanged, Qt::DirectConnection));
    ESL_ASSERT(changed &&
               "RecordingAccess: connect callRecProfileChanged(const CallRecProfile&) to callRecProfileChanged(const "
               "CallRecProfile&)");
    // Uses Qt's default connection type, unlike the four above: the cause is passed as a plain
    // value and borrows nothing from an event.
    const bool logout =
        static_cast<bool>(connect(_session.get(), &RecordingAccessSession::onLogout, this, &RecordingAccess::onLogout));
    ESL_ASSERT(logout && "RecordingAccess: connect QJConnection onLogout(LogoutCause) to onLogout(LogoutCause)");
}

// Marks one half of the rights as received and picks the signal. isInitialized() is asked before
// and after the flag is set: if the rights were complete already, this is a change; if this flag
// completes them, it is the start; if the other half is still awaited, nothing is emitted. Callers
// store the new profile state first, because slots connected directly read it during the emit.
void RecordingAccess::announce(bool& flag)
{
    if (isInitialized())
    {
        emit recordingAccessChanged();
        return;
    }
    flag = true;
    if (isInitialized())
        emit recordingAccessInitiated();
}

void RecordingAccess::opAssignment(TChangeOpAssignBody opAssign)
{
    ESL_DEBUG_PRINT(2, "RecordingAccess::opAssignment(): OpAssignType = %s\n", NAME_TChangeOpAssignType(opAssign.Type));
    // The checks further down compare each assignment with the session's user id, which means
    // nothing without a sign-in.
    if (!_session->isLoggedIn())
    {
        ESL_DEBUG_PRINT(1, "RecordingAccess::opAssignment(): Not logged to QJ. OpAssign message ignored.\n");
        return;
    }
    // Type tells which member of the message carries the data, so only that member is read. For
    // single assignments the helpers return whether the stored rights really changed, which keeps
    // repeated messages from causing a signal.
    switch (opAssign.Type)
    {
    case TCOAT_Initial: receiveInitialList(opAssign.Initial); break;
    case TCOAT_AddNew:
        if (addAssignment(opAssign.AddNew))
            emit recordingAccessChanged();
        break;
    case TCOAT_Update:
        if (updateAssignment(opAssign.Update))
            emit recordingAccessChanged();
        break;
    case TCOAT_Delete:
        if (deleteAssignment(opAssign.Delete.UserID, opAssign.Delete.SystemServiceID))
            emit recordingAccessChanged();
        break;
    default: ESL_DEBUG_PRINT(1, "Unexpected assignment type. Ignored.\n"); break;
    }
}

// The list replaces the stored levels instead of adding to them, so a group it no longer names
// loses its access. An empty list is a valid answer as well: it leaves no group rights but still
// counts as received.
void RecordingAccess::receiveInitialList(const AgentAssignmentList& list)
{
    ESL_DEBUG_PRINT(2, "RecordingAccess::opAssignment(): AssignList.len = %d\n", static_cast<int>(list.List.count));
    _groupAccess.clear();
    for (ESL_UINT32 i = 0; i < list.List.count; ++i)
    {
        const AgentAssignment& assignment = list.List.elements[i];
        ESL_DEBUG_PRINT(2, "RecordingAccess::opAssignment(): AssignList[%d] = {UserID = %s, SystemServiceID = %s}\n",
                        static_cast<int>(i), DB_ID_to_string(assignment.UserID).c_str(),
                        DB_ID_to_string(assignment.SystemServiceID).c_str());
        // The result is not needed, since one signal after the loop covers the whole list. A group
        // listed twice ends with its last entry: craViewAll followed by craNoAccess is first
        // inserted and then erased.
        addAssignment(assignment);
    }
    // A second list counts as the first one did: it only completes the rights.
    _assignmentsInitiated = true;
    if (isInitialized())
        emit recordingAccessInitiated();
}

// An addition for a known group is only traced and then treated as an update, so a repeated
// message cannot create a second entry. A group where the user has no access is not stored and
// therefore counts as new here.
bool RecordingAccess::addAssignment(const AgentAssignment& assignment)
{
    if (_groupAccess.contains(assignment.SystemServiceID))
        ESL_DEBUG_PRINT(1, "RecordingAccess::addAssignment(): User is already a member of this group.\n");
    return updateAssignment(assignment);
}

// Keeps the rule that _groupAccess holds no gaNoAccess entry: a missing group means no access.
// Returns true only when the map changed. For example, a group stored as gaSupervisor that arrives
// without IsSupervisor and with craNoAccess is erased and gives true; the same message again finds
// no entry and gives false.
bool RecordingAccess::updateAssignment(const AgentAssignment& assignment)
{
    traceAssignment("updateAssignment", assignment);
    if (!(assignment.UserID == _session->userId()))
    {
        ESL_DEBUG_PRINT(1, "RecordingAccess::updateAssignment(): Wrong user Id. OpAssign message ignored.\n");
        return false;
    }
    const GroupAccess level = levelOf(assignment);
    // The iterator is used below to compare, erase or overwrite, so the map must not be modified
    // between this lookup and those steps.
    const auto stored = _groupAccess.find(assignment.SystemServiceID);
    if (stored == _groupAccess.end())
    {
        if (level == gaNoAccess)
        {
            ESL_DEBUG_PRINT(2, "RecordingAccess::updateAssignment(): No access, the same as before. Ignored.\n");
            return false;
        }
        _groupAccess.insert(assignment.SystemServiceID, level);
        ESL_DEBUG_PRINT(2, "RecordingAccess::updateAssignment(): New non-empty access right. Inserted to the list.\n");
        return true;
    }
    if (stored.value() == level)
    {
        ESL_DEBUG_PRINT(2, "RecordingAccess::updateAssignment(): The same access right as before. Ignored.\n");
        return false;
    }
    if (level == gaNoAccess)
    {
        _groupAccess.erase(stored);
        ESL_DEBUG_PRINT(2,
                        "RecordingAccess::updateAssignment(): No access. The access right is deleted from the list.\n");
        return true;
    }
    stored.value() = level;
    ESL_DEBUG_PRINT(2, "RecordingAccess::updateAssignment(): Different access. Updated.\n");
    return true;
}

// Returns true only when an entry was removed, so deleting a group that was stored with no level,
// or deleting it twice, raises no signal.
bool RecordingAccess::deleteAssignment(const DB_ID& userId, const DB_ID& systemServiceId)
{
    ESL_DEBUG_PRINT(2, "RecordingAccess::deleteAssignment(): UserID = %s, SystemServiceID = %s\n",
                    DB_ID_to_string(userId).c_str(), DB_ID_to_string(systemServiceId).c_str());
    if (!(userId == _session->userId()))
    {
        ESL_DEBUG_PRINT(1, "RecordingAccess::deleteAssignment(): Wrong user Id. OpAssign message ignored.\n");
        return false;
    }
    if (_groupAccess.remove(systemServiceId) > 0)
    {
        ESL_DEBUG_PRINT(2, "RecordingAccess::deleteAssignment(): The access right is deleted from the list.\n");
        return true;
    }
    ESL_DEBUG_PRINT(2, "RecordingAccess::deleteAssignment(): Was not a member of this group or had empty rights in it. "
                       "Ignored.\n");
    return false;
}

void RecordingAccess::userInfo(TChangeUserInfo info)
{
    ESL_DEBUG_PRINT(2, "RecordingAccess::userInfo(): ChangeUserInfoType = %s\n", NAME_TChangeUserInfoType(info.Type));
    // UpdateInfo is read for this type alone; other types leave the profile as it is.
    if (info.Type == NT_CUI_UserInfoUpdate)
    {
        setProfileId(info.UpdateInfo.CallRecProfileID);
    }
    else
    {
        ESL_DEBUG_PRINT(1, "Unexpected user info type. Ignored.\n");
    }
}

// Moves the subscription from the old profile to the new one. The old rights end at once, and the
// new ones start only when callRecProfileChanged() receives the data. An invalid id means that the
// user has no profile.
void RecordingAccess::setProfileId(const DB_ID& newId)
{
    ESL_DEBUG_PRINT(2, "RecordingAccess::setProfileId(): profileId = %s\n", DB_ID_to_string(newId).c_str());
    // While _profileInitiated is false, even an equal id goes on: a user without a profile must
    // still reach announce() below, or the rights would never become complete.
    if (_profileInitiated && newId == _profileId)
    {
        ESL_DEBUG_PRINT(2, "RecordingAccess::setProfileId(): The same call recording profile Id as before. Ignored\n");
        return;
    }
    if (DB_ID_is_valid(_profileId))
    {
        ESL_DEBUG_PRINT(2,
                        "RecordingAccess::setProfileId(): Unsubscribe from notifications about the previous profile Id "
                        "= %s\n",
                        DB_ID_to_string(_profileId).c_str());
        const CallRecProfileSubscribeRequest request{_profileId, false};
        // A failure is only traced and the switch continues. Late notices about the old profile do
        // no harm, because callRecProfileChanged() and callRecProfileDeleted() compare ids.
        if (!_session->subscribeToCallRecProfileNotification(&request))
            ESL_DEBUG_PRINT(2, "RecordingAccess::setProfileId(): Failed to unsubscribe\n");
    }
    clearProfile();
    if (!DB_ID_is_valid(newId))
    {
        ESL_DEBUG_PRINT(2, "RecordingAccess::setProfileId(): No profile is set to user.\n");
        // Having no profile is a complete answer with no data to follow, so this half is marked as
        // received here.
        announce(_profileInitiated);
        return;
    }
    // Set before subscribing, because callRecProfileChanged() drops data whose id differs from
    // _profileId, and that would include data delivered during the call.
    _profileId = newId;
    ESL_DEBUG_PRINT(2, "RecordingAccess::setProfileId(): Subscribe to notifications about the new profile Id = %s\n",
                    DB_ID_to_string(newId).c_str());
    // _profileInitiated is not set on this path; the arrival of the profile's data sets it.
    const CallRecProfileSubscribeRequest request{newId, true};
    if (!_session->subscribeToCallRecProfileNotification(&request))
        ESL_DEBUG_PRINT(2, "RecordingAccess::setProfileId(): Failed to subscribe\n");
    // The previous profile's rights are gone; a list shown with them would be
    // wider than the rights until the new profile's data arrives, if it ever does.
    if (isInitialized())
        emit recordingAccessChanged();
}

// Resets only the stored id and fields. It sends no unsubscribe request, emits nothing and leaves
// _profileInitiated alone, so each caller handles those as its case requires.
void RecordingAccess::clearProfile()
{
    _profileId = DB_ID_invalid();
    _profile = RecordingProfile();
}

void RecordingAccess::callRecProfileChanged(CallRecProfile profileData)
{
    traceProfile(profileData);
    // After a switch from profile A to profile B, a late update for A ends here, while the first
    // data for B passes and fills _profile.
    if (!(profileData.Profile_ID == _profileId))
    {
        ESL_DEBUG_PRINT(0, "RecordingAccess::callRecProfileChanged(): Wrong profile Id = %s, expected %s. Ignored\n",
                        DB_ID_to_string(profileData.Profile_ID).c_str(), DB_ID_to_string(_profileId).c_str());
        return;
    }
    // Stored before announcing, so that slots run by the signal see the new rights.
    _profile = profileFields(profileData);
    announce(_profileInitiated);
}

void RecordingAccess::callRecProfileDeleted(DB_ID profileId)
{
    ESL_DEBUG_PRINT(2, "RecordingAccess::callRecProfileDeleted(): profileId = %s\n",
                    DB_ID_to_string(profileId).c_str());
    if (!(profileId == _profileId))
    {
        ESL_DEBUG_PRINT(0, "RecordingAccess::callRecProfileDeleted(): Wrong profile Id. Ignored\n");
        return;
    }
    // With _profileId invalid again, the next setProfileId() sends no unsubscribe request for the
    // deleted profile.
    clearProfile();
    // Announced, not only changed: a deletion before the profile's data came
    // still completes the rights, with no profile.
    announce(_profileInitiated);
}

void RecordingAccess::onLogout(LogoutCause cause)
{
    ESL_DEBUG_PRINT(2, "RecordingAccess::onLogout(): cause = %d\n", static_cast<int>(cause));
    // With the id invalid, the next sign-in subscribes again even if the user has the same
    // profile, and no unsubscribe request is sent for the subscription of the ended session.
    clearProfile();
}

} // namespace Pemtor
