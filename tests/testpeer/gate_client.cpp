/*
 * Opens the client gate's channel on the viewer's server and sends logins through its stub.
 */
#include "gate_client.h"

#include <cstring>

Gate_Client::Gate_Client(QJN_Server& viewer)
    : channel_(std::make_unique<QJN_Client_Connection>("qj:0;app:AT_CLIENT_GATE", viewer, QJN_OBR_NO_BUFFER)),
      stub_(std::make_unique<IPC_Pemtor::Pemtor_client_stub>(channel_->connection()))
{}

t_login_result Gate_Client::login(const char* name, const char* password)
{
    t_login_info info{};
    // The struct starts zeroed and the last byte is left alone, so a cut name stays
    // null-terminated.
    std::strncpy(info.Login, name, sizeof info.Login - 1);
    std::strncpy(info.Password, password, sizeof info.Password - 1);
    t_login_result result{};
    stub_->login(&result, &info);
    return result;
}
