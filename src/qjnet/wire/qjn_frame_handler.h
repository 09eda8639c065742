// The receiver of decoded tunnel messages: the frame reader calls one
// operation per handled message type. A negative result ends the reading with it.
#pragma once

#include <cstddef>

#include "qjnet/wire/qjn_frame_bodies.h"

class QJN_frame_handler
{
public:
    virtual ~QJN_frame_handler() = default;

    // Only a global request may come before the peer's HELLO.
    virtual bool hello_received() const = 0;

    virtual int on_global_request(const t_msg_global_request& message) = 0;
    virtual int on_channel_open(const t_msg_channel_open& message) = 0;
    virtual int on_channel_open_confirm(const t_msg_channel_open_confirm& message) = 0;
    virtual int on_channel_open_failure(const t_msg_channel_open_failure& message) = 0;
    virtual int on_window_adjust(const t_msg_channel_windows_adjust& message) = 0;
    // The payload is every byte after recipient_channel, valid during the call only.
    virtual int on_channel_data(ESL_UINT32 recipient_channel, const char* payload, size_t length) = 0;
    virtual int on_channel_close(const t_msg_channel_close& message) = 0;
};
