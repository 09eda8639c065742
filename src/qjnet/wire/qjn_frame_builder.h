// Builds one tunnel frame in a caller's MAX_TUNNEL_PACKET_SIZE buffer: the
// XDR body from offset 4, then the big-endian length and type in front.
#pragma once

#include <cstddef>

#include "esl/esl_types.h"
#include "qjnet/wire/qjn_frame_types.h"
#include "xrpc/xdr_stream.h"

class QJN_frame_builder
{
public:
    // The frame's total length. A body that does not fit in one frame throws
    // the XDR overflow error; nothing is cut.
    static size_t build(char (&frame)[MAX_TUNNEL_PACKET_SIZE], eTL_MSG type, XDR_Proc coder, void* body);

    // The messages this side sends, ready to queue.
    static size_t hello(char (&frame)[MAX_TUNNEL_PACKET_SIZE], const char* my_hop);
    static size_t heartbeat(char (&frame)[MAX_TUNNEL_PACKET_SIZE]);
    static size_t channel_open(char (&frame)[MAX_TUNNEL_PACKET_SIZE], ESL_UINT32 sender_channel,
                               ESL_UINT32 initial_window_size, const char* addressee);
    static size_t channel_open_confirm(char (&frame)[MAX_TUNNEL_PACKET_SIZE], ESL_UINT32 recipient_channel,
                                       ESL_UINT32 sender_channel, ESL_UINT32 initial_window_size);
    static size_t channel_open_failure(char (&frame)[MAX_TUNNEL_PACKET_SIZE], ESL_UINT32 recipient_channel,
                                       eTL_Reason_Code reason, const char* description);
    static size_t window_adjust(char (&frame)[MAX_TUNNEL_PACKET_SIZE], ESL_UINT32 recipient_channel,
                                ESL_UINT32 bytes_to_add);
    static size_t channel_close(char (&frame)[MAX_TUNNEL_PACKET_SIZE], ESL_UINT32 recipient_channel);

    // Big-endian 16-bit field access for the hand-written header.
    static void put_u16(char* at, ESL_UINT16 value);
    static ESL_UINT16 get_u16(const char* at);
    static void put_u32(char* at, ESL_UINT32 value);
};
