// Our side of the client gate as the viewer opens it: the channel
// "qj:0;app:AT_CLIENT_GATE" on the tunnel and the generated stub over it.
#pragma once

#include <memory>

#include "ipc/pemtor.h"
#include "qjnet/rpc/qjn_client_connection.h"

class QJN_Server;

class Gate_Client
{
public:
    // The server must outlive this.
    explicit Gate_Client(QJN_Server& viewer);

    IPC_Pemtor::Pemtor_client_stub& stub() { return *stub_; }

    // Password cut to its field like the login name.
    t_login_result login(const char* name, const char* password);

private:
    std::unique_ptr<QJN_Client_Connection> channel_;
    std::unique_ptr<IPC_Pemtor::Pemtor_client_stub> stub_;
};
