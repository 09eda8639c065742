// The tunnel's record of one channel: its state, both ids, the flow-control
// windows of both directions, the addressee and the buffers its local end fills.
// Guarded by the tunnel's mutex; the buffers by the end that uses them.
#pragma once

#include <atomic>

#include "esl/esl_string.h"
#include "esl/esl_types.h"
#include "qjnet/rpc/mem_chunk_stream.h"
#include "qjnet/channels/qjn_out_buffering_rule.h"

class QJN_delivery_handle;
class QJN_tunnel;

class QJN_channel_ctx
{
public:
    enum State
    {
        CS_Opening = 0, // waiting for the peer's confirmation
        CS_Open = 1,
        CS_Closing = 2
    };

    static constexpr ESL_INT64 default_window_size = 0x8000;
    static constexpr ESL_UINT16 default_max_packet_size = 4128;
    static constexpr ESL_UINT32 no_peer_id = 0xFFFFFFFF;
    static constexpr size_t buffer_chunk_size = 4256;

    // A channel in the opening state with full windows; the rules "buffer"
    // and "buffer_or_disconnect" get an output cache.
    QJN_channel_ctx(QJN_tunnel* tunnel, ESL_UINT32 local_id, QJN_out_buffering_rule rule, const ESL_String& addressee);
    ~QJN_channel_ctx();
    QJN_channel_ctx(const QJN_channel_ctx&) = delete;
    QJN_channel_ctx& operator=(const QJN_channel_ctx&) = delete;

    int state_ = CS_Opening;
    ESL_UINT32 local_id_;
    // Window arithmetic is 64-bit and saturating, so a peer's adjustments can
    // neither wrap nor drive a window negative.
    ESL_INT64 window_size_ = default_window_size;  // what this side grants
    ESL_INT64 local_window_ = default_window_size; // what the peer may still send
    ESL_UINT16 max_packet_size_ = default_max_packet_size;
    ESL_UINT32 peer_id_ = no_peer_id;
    ESL_INT64 peer_window_ = 0; // what this side may still send
    ESL_UINT16 peer_max_packet_size_ = 0;
    ESL_String addressee_;
    mem_chunk_stream input_;                   // received, not yet taken by the end
    mem_chunk_stream* output_cache_ = nullptr; // the end's output the tunnel could not take
    QJN_out_buffering_rule rule_;
    QJN_delivery_handle* local_ = nullptr;
    QJN_tunnel* tunnel_;
    // Counted by the end outside the tunnel's mutex, read by the connections report.
    std::atomic<ESL_UINT64> bytes_received_{0};
    std::atomic<ESL_UINT64> bytes_sent_{0};
    // Set by the end once its bytes can hold a secret: the tunnel then wipes
    // the copies its send path makes of them.
    std::atomic<bool> sensitive_{false};
    // Received and not yet reported consumed by the end: a peer that sends
    // beyond twice the window it was granted loses the channel.
    ESL_INT64 unconsumed_ = 0;
};
