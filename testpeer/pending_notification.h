// One notification for a viewer together with the data its record points
// at, so it can wait in a queue or be copied freely.
#pragma once

#include <string>
#include <vector>

#include "ipc/pemtor_notify.h"
#include "peer_users.h"

class Pending_Notification
{
public:
    // Forced logout, deleted user: nothing beyond the type.
    static Pending_Notification of_type(CLNT_UI_Pemtor_MsgType type);
    static Pending_Notification initial_assignments(const std::vector<AgentAssignment>& assignments);
    // TCOAT_AddNew or TCOAT_Update.
    static Pending_Notification assignment(TChangeOpAssignType type, const AgentAssignment& assignment);
    static Pending_Notification assignment_deleted(const DB_ID& user, const DB_ID& group);
    static Pending_Notification user_info(const std::string& extension, const DB_ID& profile);
    static Pending_Notification profile_changed(const Peer_Profile& profile);
    static Pending_Notification profile_deleted(const DB_ID& profile);

    // The record as sent; it points into this object.
    IPC_Pemtor_Notify::CLNT_UI_Pemtor_Notification record() const;
    // For the peer's report lines.
    const std::string& what() const { return what_; }

private:
    Pending_Notification(CLNT_UI_Pemtor_MsgType type, std::string what);

    IPC_Pemtor_Notify::CLNT_UI_Pemtor_Notification record_{};
    std::vector<AgentAssignment> assignments_;
    Peer_Profile profile_;
    std::string what_;
};
