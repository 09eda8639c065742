// Cuts a channel's payload into CHANNEL_DATA frames no longer than the peer's
// maximum packet size (capped at MAX_TUNNEL_PACKET_SIZE) and queues them in order.
#pragma once

#include <cstddef>

#include "esl/esl_types.h"
#include "qjnet/wire/qjn_frame_sink.h"

class QJN_data_frame_cutter
{
public:
    // A peer maximum this small leaves no payload room: such a channel must be refused.
    static bool usable_max_packet_size(ESL_UINT32 peer_max_packet_size);
    // The payload bytes one frame carries for the peer's maximum (0 when unusable).
    static size_t piece_size(ESL_UINT32 peer_max_packet_size);

    // Queues length bytes to recipient_channel; returns length, the first
    // failure of the sink (the cutting stops there), or -EMSGSIZE for an
    // unusable peer maximum (nothing queued). With sensitive the frame buffer
    // is wiped before it returns: the payload can hold a secret.
    static int send(QJN_frame_sink& sink, ESL_UINT32 recipient_channel, const void* data, size_t length,
                    ESL_UINT32 peer_max_packet_size, bool sensitive = false);
};
