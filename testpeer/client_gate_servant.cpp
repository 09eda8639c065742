#include "client_gate_servant.h"

#include <cstdio>
#include <string>
#include <vector>

#include "fixed_text.h"
#include "ipc/login_types.h"
#include "notification_queue.h"
#include "peer_context.h"
#include "qjnet/rpc/xrpc_upcall_context.h"
#include "qjnet/server/qjn_server.h"

namespace {

void report(const char* format, const std::string& a, const std::string& b)
{
    std::printf(format, a.c_str(), b.c_str());
    std::fflush(stdout);
}

// Whatever a login let open ends with its logout: a relay to the database
// has no calls that could be refused one by one. The network thread takes
// requests in order, so once it has answered for the last channel every
// close is done, and the viewer hears of them before the logout's answer.
void close_channels(QJN_Server& network, const std::vector<int>& channels)
{
    for (const int channel : channels)
        network.close_handle(channel);
    if (!channels.empty() && network.has_handle(channels.back()))
        std::fprintf(stderr, "pemtor-testpeer: channel %d still open after the logout\n", channels.back());
}

} // namespace

void Client_Gate_Servant::login(t_login_result* result, t_login_info* argument)
{
    context_->faults.stall();
    const std::string login = text_of(argument->Login);
    const std::string password = text_of(argument->Password);
    context_->users.answer_login(login.c_str(), password.c_str(), result);
    Login_Result forced = Login_Ok;
    if (context_->login_results.forced(login, &forced))
        result->LoginResult = forced;
    // A failed login leaves an earlier session of the tunnel as it was; a
    // successful one ends the viewer's earlier session, whose notifications
    // are not this one's.
    if (result->LoginResult == Login_Ok &&
        !context_->logins.logged_in(t_xrpc_upcall_context::current()->handle_id, login))
        result->LoginResult = Login_UserAlreadyLoggedIn;
    login_ = result->LoginResult == Login_Ok ? login : std::string();
    if (!login_.empty())
        context_->end_session(Peer_Sessions::viewer_of(login_));
    report("login %s: %s\n", login, NAME_Login_Result(result->LoginResult));
}

void Client_Gate_Servant::logout(TID* argument)
{
    context_->faults.stall();
    if (!context_->logins.admit_current_call("logout"))
        return;
    std::printf("logout %u.%u\n", unsigned(argument->idx), unsigned(argument->hash));
    std::fflush(stdout);
    if (!login_.empty())
        context_->end_session(Peer_Sessions::viewer_of(login_));
    login_.clear();
    const std::vector<int> granted = context_->logins.logged_out(t_xrpc_upcall_context::current()->handle_id);
    if (context_->network)
        close_channels(*context_->network, granted);
}

// Before the login the account stays empty: no database for strangers.
void Client_Gate_Servant::get_mysql_login(IPC_Pemtor::CLNT_UI_MySQL_Login* result)
{
    context_->faults.stall();
    if (!context_->logins.admit_current_call("get_mysql_login"))
        return;
    copy_text(result->Login, context_->users.database_user());
    copy_text(result->Password, context_->users.database_password());
}

bool Client_Gate_Servant::subscribe_to_user_notification()
{
    context_->faults.stall();
    Peer_Rights::User_State state;
    if (!context_->logins.admit_current_call("subscribe_to_user_notification") || login_.empty() ||
        !context_->rights.user_state(login_, &state))
        return false;
    const std::string viewer = Peer_Sessions::viewer_of(login_);
    // The channel this call came on: its tunnel is the viewer's.
    context_->sessions.signed_in(viewer, login_, t_xrpc_upcall_context::current()->handle_id);
    context_->notifications->post(viewer, {Pending_Notification::initial_assignments(state.assignments),
                                           Pending_Notification::user_info(state.extension, state.profile)});
    std::printf("subscribed %s to user notifications\n", viewer.c_str());
    std::fflush(stdout);
    return true;
}

bool Client_Gate_Servant::subscribe_to_call_rec_profile_notification(CallRecProfileSubscribeRequest* argument)
{
    context_->faults.stall();
    if (!context_->logins.admit_current_call("subscribe_to_call_rec_profile_notification") || login_.empty())
        return false;
    const std::string viewer = Peer_Sessions::viewer_of(login_);
    if (!argument->subscribe)
    {
        // Also for a profile that is gone meanwhile.
        context_->sessions.subscribe(viewer, argument->id, false);
        return true;
    }
    Peer_Profile profile;
    if (!context_->rights.profile(argument->id, &profile))
        return false;
    context_->sessions.subscribe(viewer, argument->id, true);
    report("subscribed %s to profile %s\n", viewer, profile.name);
    context_->notifications->post(viewer, {Pending_Notification::profile_changed(profile)});
    return true;
}

XRPC_Interface* IPC_Pemtor::Pemtor::create_server(XRPC_Server_Dispatcher*)
{
    const auto* context = static_cast<const Peer_Context*>(t_xrpc_upcall_context::current()->user_value);
    return context ? new Client_Gate_Servant(context) : nullptr;
}
