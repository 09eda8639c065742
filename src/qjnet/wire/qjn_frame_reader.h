// Cuts a tunnel's received plaintext into frames, checks each header, decodes
// its body and hands it to the tunnel's handler; any framing error ends the
// tunnel with -ENOTCONN.
#pragma once

#include <cstddef>

#include "qjnet/wire/qjn_frame_types.h"

class QJN_frame_handler;

class QJN_frame_reader
{
public:
    // tunnel_id only names the tunnel in log lines ("T.%d").
    explicit QJN_frame_reader(int tunnel_id) : tunnel_id_(tunnel_id) {}

    // Handles every whole frame at the start of buffer (held bytes of it),
    // then moves the unconsumed rest to the start and updates held. Returns
    // 0 when all whole frames were handled, a handler's negative result, or
    // -ENOTCONN for a framing error. held must not exceed MAX_TUNNEL_PACKET_SIZE.
    int process_incoming(char* buffer, size_t& held, QJN_frame_handler& handler) const;

private:
    // The frame's length when it is whole, 0 to wait for more, or a negative code.
    int check_header(const char* frame, size_t available, const QJN_frame_handler& handler) const;
    int dispatch(int type, const char* body, size_t body_length, QJN_frame_handler& handler) const;
    int handle_frame(int type, const char* body, size_t body_length, QJN_frame_handler& handler) const;

    int tunnel_id_;
};
