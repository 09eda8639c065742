// The viewer's notification servant for the tests: every call the peer makes
// on "app:AT_QUIB" is kept as a line of text, in order of arrival.
#pragma once

#include <string>
#include <vector>

#include "esl/esl_sync.h"
#include "ipc/pemtor_notify.h"

class Received_Notifications : public IPC_Pemtor_Notify::PemtorNotify
{
public:
    // Serves the channels the peer opens while it lives.
    Received_Notifications();
    ~Received_Notifications() override;

    void release() override {}
    void ping() override;
    void notify(IPC_Pemtor_Notify::CLNT_UI_Pemtor_Notification* argument) override;
    void ini_file_update() override;
    void upload_log_request(ELogAmount amount) override;

    // The lines so far once there are count of them, or after 30 s.
    std::vector<std::string> wait_for(size_t count);
    void clear();

    // How a notification reads in the lines.
    static std::string text_of(const IPC_Pemtor_Notify::CLNT_UI_Pemtor_Notification& notification);

private:
    void noted(const std::string& line);

    ESL_Thread_Condition condition_;
    std::vector<std::string> lines_;
};
