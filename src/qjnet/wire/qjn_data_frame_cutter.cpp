/*
 * Splits one payload into data frames and passes them to a sink in order. A single stack buffer is
 * reused: message type and channel are written once, then each round replaces the payload and the
 * length. The first refusal stops the loop, so frames accepted before it remain with the sink.
 */
#include "qjnet/wire/qjn_data_frame_cutter.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>

#include "qjnet/wire/qjn_frame_builder.h"
#include "qjnet/wire/qjn_frame_types.h"
#include "xrpc/xrpc_wipe.h"

bool QJN_data_frame_cutter::usable_max_packet_size(ESL_UINT32 peer_max_packet_size)
{
    return peer_max_packet_size > TL_DATA_FRAME_PREFIX_SIZE;
}

size_t QJN_data_frame_cutter::piece_size(ESL_UINT32 peer_max_packet_size)
{
    if (!usable_max_packet_size(peer_max_packet_size))
        return 0;
    // The peer's maximum counts the whole frame, so the prefix is taken off after the cap.
    return std::min<size_t>(peer_max_packet_size, MAX_TUNNEL_PACKET_SIZE) - TL_DATA_FRAME_PREFIX_SIZE;
}

int QJN_data_frame_cutter::send(QJN_frame_sink& sink, ESL_UINT32 recipient_channel, const void* data, size_t length,
                                ESL_UINT32 peer_max_packet_size, bool sensitive)
{
    const size_t piece = piece_size(peer_max_packet_size);
    if (piece == 0)
        return -EMSGSIZE;
    // Capped so that the count fits the int result. With a piece of 1000, 2500 bytes leave as
    // 1000, 1000 and 500; a length of 0 sends nothing and returns 0.
    const size_t total = std::min<size_t>(length, INT_MAX);
    char frame[MAX_TUNNEL_PACKET_SIZE];
    const XRPC_Scoped_Wipe wipe(frame, sizeof frame, sensitive);
    QJN_frame_builder::put_u16(frame + 2, TL_MSG_CHANNEL_DATA);
    QJN_frame_builder::put_u32(frame + TL_FRAME_HEADER_SIZE, recipient_channel);
    const char* next = static_cast<const char*>(data);
    for (size_t left = total; left > 0;)
    {
        const size_t n = std::min(left, piece);
        std::memcpy(frame + TL_DATA_FRAME_PREFIX_SIZE, next, n);
        const size_t frame_length = TL_DATA_FRAME_PREFIX_SIZE + n;
        QJN_frame_builder::put_u16(frame, static_cast<ESL_UINT16>(frame_length));
        const int result = sink.send_frame(frame, frame_length);
        if (result < 0)
            return result;
        next += n;
        left -= n;
    }
    return static_cast<int>(total);
}
