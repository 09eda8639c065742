// The QJ system's client gate ("app:AT_CLIENT_GATE") as the viewer sees it:
// logins answered from the peer's users, logout, the database account, and
// the subscriptions, which start the viewer's notifications. Until the
// tunnel has logged in only login and ping are served.
#pragma once

#include <string>

#include "ipc/pemtor.h"

struct Peer_Context;

class Client_Gate_Servant : public IPC_Pemtor::Pemtor
{
public:
    explicit Client_Gate_Servant(const Peer_Context* context) : context_(context) {}

    // Each channel's dispatcher makes its own and releases it.
    void release() override { delete this; }
    void ping() override {}
    void login(t_login_result* result, t_login_info* argument) override;
    void logout(TID* argument) override;
    void get_mysql_login(IPC_Pemtor::CLNT_UI_MySQL_Login* result) override;
    // Sends the initial assignments and the user's information.
    bool subscribe_to_user_notification() override;
    // Sends the profile's data after a subscription.
    bool subscribe_to_call_rec_profile_notification(CallRecProfileSubscribeRequest* argument) override;
    // Notifications reach the viewer over its tunnel, never over a TCP
    // channel it would name.
    bool add_notify_chan(t_tcp_cookie* argument) override { return false; }
    // Removing recordings goes through the recording manager.
    bool delete_recording(ESL_INT64 argument) override { return false; }

private:
    const Peer_Context* context_;
    // Set by a successful login on this channel.
    std::string login_;
};
