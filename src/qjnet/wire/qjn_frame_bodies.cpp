/*
 * Maps each message body to its XDR form, field by field. The stream passed in decides the
 * direction, so one function serves encoding, decoding and freeing. The order of the calls is the
 * wire layout, and both peers must agree on it: moving a line changes the protocol.
 */
#include "qjnet/wire/qjn_frame_bodies.h"

#include "xrpc/xdr_stream.h"
#include "xrpc/xrpc_errors.h"

namespace {

// Given as the length limit of strings, so the coders add no bound of their own.
constexpr ESL_UINT32 unbounded = 0xFFFFFFFFu;

} // namespace

void XDR_t_msg_global_request(XDR_Stream* stream, void* value)
{
    auto* msg = static_cast<t_msg_global_request*>(value);
    stream->XDR_int32(&msg->request_type);
    // The type is coded first because it selects what follows: when decoding, it is known only
    // after that call. A heartbeat has nothing beyond it.
    switch (msg->request_type)
    {
    case TL_GREQUEST_HELLO: stream->XDR_string(&msg->my_hop, unbounded); break;
    case TL_GREQUEST_HB: break;
    default: throw_invalid_union("t_msg_global_request", msg->request_type);
    }
}

void XDR_t_msg_channel_open(XDR_Stream* stream, void* value)
{
    auto* msg = static_cast<t_msg_channel_open*>(value);
    stream->XDR_u_int32(&msg->sender_channel);
    stream->XDR_u_int32(&msg->initial_window_size);
    stream->XDR_u_short(&msg->max_packet_size);
    stream->XDR_string(&msg->channel_addressee, unbounded);
}

void XDR_t_msg_channel_open_confirm(XDR_Stream* stream, void* value)
{
    auto* msg = static_cast<t_msg_channel_open_confirm*>(value);
    stream->XDR_u_int32(&msg->recipient_channel);
    stream->XDR_u_int32(&msg->sender_channel);
    stream->XDR_u_int32(&msg->initial_window_size);
    stream->XDR_u_short(&msg->max_packet_size);
}

void XDR_t_msg_channel_open_failure(XDR_Stream* stream, void* value)
{
    auto* msg = static_cast<t_msg_channel_open_failure*>(value);
    stream->XDR_u_int32(&msg->recipient_channel);
    stream->XDR_int32(&msg->reason_code);
    stream->XDR_string(&msg->description, unbounded);
}

void XDR_t_msg_channel_windows_adjust(XDR_Stream* stream, void* value)
{
    auto* msg = static_cast<t_msg_channel_windows_adjust*>(value);
    stream->XDR_u_int32(&msg->recipient_channel);
    stream->XDR_u_int32(&msg->bytes_to_add);
}

// The payload is not touched here; only the channel number ahead of it is coded.
void XDR_t_msg_channel_data(XDR_Stream* stream, void* value)
{
    stream->XDR_u_int32(&static_cast<t_msg_channel_data*>(value)->recipient_channel);
}

void XDR_t_msg_channel_eof(XDR_Stream* stream, void* value)
{
    stream->XDR_u_int32(&static_cast<t_msg_channel_eof*>(value)->recipient_channel);
}

void XDR_t_msg_channel_close(XDR_Stream* stream, void* value)
{
    stream->XDR_u_int32(&static_cast<t_msg_channel_close*>(value)->recipient_channel);
}
