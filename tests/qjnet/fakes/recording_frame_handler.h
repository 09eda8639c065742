// A frame handler that writes down every message it gets, as text, and
// answers with a chosen result.
#pragma once

#include <string>
#include <vector>

#include "qjnet/wire/qjn_frame_handler.h"

class Recording_Frame_Handler : public QJN_frame_handler
{
public:
    bool hello_received() const override { return hello; }

    int on_global_request(const t_msg_global_request& message) override;
    int on_channel_open(const t_msg_channel_open& message) override;
    int on_channel_open_confirm(const t_msg_channel_open_confirm& message) override;
    int on_channel_open_failure(const t_msg_channel_open_failure& message) override;
    int on_window_adjust(const t_msg_channel_windows_adjust& message) override;
    int on_channel_data(ESL_UINT32 recipient_channel, const char* payload, size_t length) override;
    int on_channel_close(const t_msg_channel_close& message) override;

    // A HELLO sets it, as a tunnel does.
    bool hello = true;
    int result = 0;
    std::vector<std::string> messages;
};
