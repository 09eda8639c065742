/*
 * Builds the notification records by kind and keeps the data they point at in the same object. A
 * factory sets the type, the matching part of record_ and the text for what(). The initial
 * assignment list and the changed profile lie outside the record, in assignments_ and profile_,
 * and record() links them into a copy when it is asked for one.
 */
#include "pending_notification.h"

#include "fixed_text.h"
#include "ipc/change_records.h"

using Notification = IPC_Pemtor_Notify::CLNT_UI_Pemtor_Notification;

Pending_Notification::Pending_Notification(CLNT_UI_Pemtor_MsgType type, std::string what) : what_(std::move(what))
{
    record_._Type = type;
}

Pending_Notification Pending_Notification::of_type(CLNT_UI_Pemtor_MsgType type)
{
    return Pending_Notification(type, NAME_CLNT_UI_Pemtor_MsgType(type));
}

Pending_Notification Pending_Notification::initial_assignments(const std::vector<AgentAssignment>& assignments)
{
    // The count here is for the report text only; record() sets the list's own length and pointer.
    Pending_Notification pending(UI_PMTM_OP_ASSIGN, "TCOAT_Initial " + std::to_string(assignments.size()));
    pending.record_.OpAssign.Body.Type = TCOAT_Initial;
    pending.assignments_ = assignments;
    return pending;
}

Pending_Notification Pending_Notification::assignment(TChangeOpAssignType type, const AgentAssignment& assignment)
{
    Pending_Notification pending(UI_PMTM_OP_ASSIGN, NAME_TChangeOpAssignType(type));
    pending.record_.OpAssign.Body.Type = type;
    // Each kind has its own place in the body. Whatever is not TCOAT_AddNew lands in Update, so
    // other types must not be passed.
    if (type == TCOAT_AddNew)
        pending.record_.OpAssign.Body.AddNew = assignment;
    else
        pending.record_.OpAssign.Body.Update = assignment;
    return pending;
}

Pending_Notification Pending_Notification::assignment_deleted(const DB_ID& user, const DB_ID& group)
{
    Pending_Notification pending(UI_PMTM_OP_ASSIGN, NAME_TChangeOpAssignType(TCOAT_Delete));
    pending.record_.OpAssign.Body.Type = TCOAT_Delete;
    pending.record_.OpAssign.Body.Delete = UserSystemServiceAssignment{user, group};
    return pending;
}

Pending_Notification Pending_Notification::user_info(const std::string& extension, const DB_ID& profile)
{
    Pending_Notification pending(UI_PMTM_USER_INFO, NAME_TChangeUserInfoType(NT_CUI_UserInfoUpdate));
    pending.record_.UserInfo.Type = NT_CUI_UserInfoUpdate;
    ChangeUserInfoData& data = pending.record_.UserInfo.UpdateInfo;
    copy_text(data.Extension, extension);
    data.CallRecProfileID = profile;
    return pending;
}

Pending_Notification Pending_Notification::profile_changed(const Peer_Profile& profile)
{
    Pending_Notification pending(UI_PMTM_CALLRECPROFILE_CHANGED,
                                 NAME_CLNT_UI_Pemtor_MsgType(UI_PMTM_CALLRECPROFILE_CHANGED));
    // record_.ProfileData is left alone here, because a pointer taken now would go stale when this
    // object is copied or moved.
    pending.profile_ = profile;
    return pending;
}

Pending_Notification Pending_Notification::profile_deleted(const DB_ID& profile)
{
    Pending_Notification pending(UI_PMTM_CALLRECPROFILE_DELETED,
                                 NAME_CLNT_UI_Pemtor_MsgType(UI_PMTM_CALLRECPROFILE_DELETED));
    pending.record_.ProfileID = profile;
    return pending;
}

Notification Pending_Notification::record() const
{
    // The pointers go into a copy and not into record_, so a copied notification points at its own
    // list and name, not at those of its source. Keep this object alive and unchanged while the
    // result is in use.
    Notification record = record_;
    // The message type is tested first, as the body's type matters only for an assignment message.
    // An empty list gives a length of 0, and its pointer may then be null.
    if (record._Type == UI_PMTM_OP_ASSIGN && record.OpAssign.Body.Type == TCOAT_Initial)
        record.OpAssign.Body.Initial.List = IPC_Array<AgentAssignment>{
            static_cast<ESL_UINT32>(assignments_.size()), const_cast<AgentAssignment*>(assignments_.data())};
    if (record._Type == UI_PMTM_CALLRECPROFILE_CHANGED)
        record.ProfileData = profile_.record();
    return record;
}
