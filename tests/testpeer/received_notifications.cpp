/*
 * Turns each notification call into one line of text that tests can compare with expected strings.
 * The constructor publishes the object through a file-wide pointer, which the channel factory at
 * the end hands out as the servant. Incoming calls append their line under the condition's lock
 * and signal it, and a test blocks in wait_for until enough lines are there. The object must
 * therefore exist before a channel is opened, and only one can serve at a time.
 */
#include "received_notifications.h"

#include <time.h>

#include <mutex>

#include "ipc/change_records.h"

namespace {

Received_Notifications* installed = nullptr;

std::string id_text(const DB_ID& id)
{
    return std::to_string(id.boxID) + "/" + std::to_string(id.dbID);
}

std::string assignment_text(const AgentAssignment& a)
{
    return id_text(a.UserID) + "@" + id_text(a.SystemServiceID) + (a.IsSupervisor ? " supervisor " : " ") +
           NAME_TCallRecordingAccess(a.CallRecordAccess);
}

// An empty initial list leaves the bare type name with no trailing space; two entries read
// "TCOAT_Initial 1/101@1/201 ...; 1/101@1/202 ...".
std::string assignment_body_text(const TChangeOpAssignBody& body)
{
    std::string text = NAME_TChangeOpAssignType(body.Type);
    switch (body.Type)
    {
    case TCOAT_Initial:
        for (ESL_UINT32 i = 0; i < body.Initial.List.count; ++i)
            text += (i ? "; " : " ") + assignment_text(body.Initial.List.elements[i]);
        return text;
    case TCOAT_AddNew: return text + " " + assignment_text(body.AddNew);
    case TCOAT_Update: return text + " " + assignment_text(body.Update);
    case TCOAT_Delete: return text + " " + id_text(body.Delete.UserID) + "@" + id_text(body.Delete.SystemServiceID);
    }
    return text;
}

// The flags become digits in the order of the array, so tests depend on that order: clearing
// Play_Group, the seventh, turns 11100111 into 11100101.
std::string profile_text(const CallRecProfile& p)
{
    const bool flags[] = {p.Call_Rec_On_Demand, p.Auto_Call_Rec, p.Manage_Personal, p.Manage_Group,
                          p.Manage_Emergency,   p.Play_Personal, p.Play_Group,      p.Play_Emergency};
    std::string bits;
    for (bool flag : flags)
        bits += flag ? '1' : '0';
    return id_text(p.Profile_ID) + " " + (p.Profile_Name ? p.Profile_Name : "(null)") + " " + bits;
}

// Thirty seconds from now on the monotonic clock: only a failing test waits that long.
timespec deadline()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    now.tv_sec += 30;
    return now;
}

} // namespace

Received_Notifications::Received_Notifications()
{
    installed = this;
}

Received_Notifications::~Received_Notifications()
{
    installed = nullptr;
}

std::string Received_Notifications::text_of(const IPC_Pemtor_Notify::CLNT_UI_Pemtor_Notification& n)
{
    const std::string type = NAME_CLNT_UI_Pemtor_MsgType(n._Type);
    switch (n._Type)
    {
    case UI_PMTM_OP_ASSIGN: return type + " " + assignment_body_text(n.OpAssign.Body);
    // Extension and profile are read only for an update; another kind of user info gives the type
    // name alone.
    case UI_PMTM_USER_INFO:
        return n.UserInfo.Type == NT_CUI_UserInfoUpdate
                   ? type + " ext " + n.UserInfo.UpdateInfo.Extension + " profile " +
                         id_text(n.UserInfo.UpdateInfo.CallRecProfileID)
                   : type;
    case UI_PMTM_CALLRECPROFILE_DELETED: return type + " " + id_text(n.ProfileID);
    case UI_PMTM_CALLRECPROFILE_CHANGED: return type + " " + profile_text(n.ProfileData);
    default: return type;
    }
}

void Received_Notifications::ping()
{
    noted("ping");
}

void Received_Notifications::notify(IPC_Pemtor_Notify::CLNT_UI_Pemtor_Notification* argument)
{
    noted(text_of(*argument));
}

void Received_Notifications::ini_file_update()
{
    noted("ini_file_update");
}

void Received_Notifications::upload_log_request(ELogAmount amount)
{
    noted(std::string("upload_log_request ") + NAME_ELogAmount(amount));
}

void Received_Notifications::noted(const std::string& line)
{
    std::lock_guard<ESL_Thread_Condition> lock(condition_);
    lines_.push_back(line);
    condition_.signal();
}

std::vector<std::string> Received_Notifications::wait_for(size_t count)
{
    // Taken once before the loop, so that lines arriving one by one don't extend the wait.
    const timespec until = deadline();
    std::lock_guard<ESL_Thread_Condition> lock(condition_);
    while (lines_.size() < count)
        if (!condition_.wait_until(until))
            break;
    // Copied under the lock; it may hold fewer lines than asked for after a time-out, or more if
    // others came meanwhile.
    return lines_;
}

void Received_Notifications::clear()
{
    std::lock_guard<ESL_Thread_Condition> lock(condition_);
    lines_.clear();
}

// Gives null when no Received_Notifications is alive. The test keeps ownership, as release() does
// nothing.
XRPC_Interface* IPC_Pemtor_Notify::PemtorNotify::create_server(XRPC_Server_Dispatcher*)
{
    return installed;
}
