// The viewer's servant of the notification interface that the QJ system
// calls: every call is carried to the GUI thread as an event posted to the
// message receiver. One object serves every connection.
#pragma once

#include "ipc/pemtor_notify.h"

class QEvent;

class PemtorNotify_impl : public IPC_Pemtor_Notify::PemtorNotify
{
public:
    // The one servant, an ESL_Singleton made on first use; the notification
    // server reaches it through PemtorNotify::create_server.
    static PemtorNotify_impl* instance();

    // The servant outlives every connection: releasing it does nothing.
    void release() override;
    void ping() override;
    // Takes the notification over: the caller's record is left empty.
    void notify(IPC_Pemtor_Notify::CLNT_UI_Pemtor_Notification* notification) override;
    void ini_file_update() override;
    void upload_log_request(ELogAmount amount) override;

private:
    void forward(QEvent* event);
};
