#include "client_gate_servant.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "ipc/login_types.h"
#include "peer_context.h"
#include "qjnet/xrpc_upcall_context.h"

namespace {

// A fixed text field as sent, even without its terminator.
template <size_t N> std::string text_of(const char (&field)[N])
{
    return std::string(field, strnlen(field, N));
}

template <size_t N> void copy_text(char (&field)[N], const std::string& text)
{
    std::strncpy(field, text.c_str(), N - 1);
    field[N - 1] = '\0';
}

} // namespace

void Client_Gate_Servant::login(t_login_result* result, t_login_info* argument)
{
    const std::string login = text_of(argument->Login);
    const std::string password = text_of(argument->Password);
    context_->users.answer_login(login.c_str(), password.c_str(), result);
    std::printf("login %s: %s\n", login.c_str(), NAME_Login_Result(result->LoginResult));
    std::fflush(stdout);
}

void Client_Gate_Servant::logout(TID* argument)
{
    std::printf("logout %u.%u\n", unsigned(argument->idx), unsigned(argument->hash));
    std::fflush(stdout);
}

void Client_Gate_Servant::get_mysql_login(IPC_Pemtor::CLNT_UI_MySQL_Login* result)
{
    copy_text(result->Login, context_->users.database_user());
    copy_text(result->Password, context_->users.database_password());
}

bool Client_Gate_Servant::subscribe_to_call_rec_profile_notification(CallRecProfileSubscribeRequest*)
{
    return true;
}

XRPC_Interface* IPC_Pemtor::Pemtor::create_server(XRPC_Server_Dispatcher*)
{
    const auto* context = static_cast<const Peer_Context*>(t_xrpc_upcall_context::current()->user_value);
    return context ? new Client_Gate_Servant(context) : nullptr;
}
