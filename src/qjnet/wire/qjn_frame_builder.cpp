/*
 * Turns message values into complete frames in a buffer the caller owns. Each message method fills
 * a body struct and hands it with its coder to one common step, which encodes the body behind the
 * header and then writes length and type in front. The result is the number of bytes to send. The
 * byte helpers put the high byte first and also serve code that lays out frames by hand.
 */
#include "qjnet/wire/qjn_frame_builder.h"

#include "qjnet/wire/qjn_frame_bodies.h"
#include "xrpc/xdr_stream_output.h"
#include "xrpc/xrpc_memory_stream_output.h"

// The body goes first, since its size is known only after coding. The stream ends at the buffer's
// end, which bounds the body. The length written counts the header too: a body of 20 bytes gives
// 20 plus TL_FRAME_HEADER_SIZE.
size_t QJN_frame_builder::build(char (&frame)[MAX_TUNNEL_PACKET_SIZE], eTL_MSG type, XDR_Proc coder, void* body)
{
    XRPC_Memory_Stream_Output raw(frame + TL_FRAME_HEADER_SIZE, frame + MAX_TUNNEL_PACKET_SIZE);
    XDR_StreamOutput xdr(&raw);
    coder(&xdr, body);
    const size_t length = raw.used() + TL_FRAME_HEADER_SIZE;
    put_u16(frame, static_cast<ESL_UINT16>(length));
    put_u16(frame + 2, static_cast<ESL_UINT16>(type));
    return length;
}

size_t QJN_frame_builder::hello(char (&frame)[MAX_TUNNEL_PACKET_SIZE], const char* my_hop)
{
    t_msg_global_request msg;
    msg.request_type = TL_GREQUEST_HELLO;
    // The cast only fits the struct's field, which is not const because decoding fills it too;
    // encoding just reads the string.
    msg.my_hop = const_cast<char*>(my_hop);
    return build(frame, TL_MSG_GLOBAL_REQUEST, XDR_t_msg_global_request, &msg);
}

size_t QJN_frame_builder::heartbeat(char (&frame)[MAX_TUNNEL_PACKET_SIZE])
{
    t_msg_global_request msg;
    msg.request_type = TL_GREQUEST_HB;
    return build(frame, TL_MSG_GLOBAL_REQUEST, XDR_t_msg_global_request, &msg);
}

size_t QJN_frame_builder::channel_open(char (&frame)[MAX_TUNNEL_PACKET_SIZE], ESL_UINT32 sender_channel,
                                       ESL_UINT32 initial_window_size, const char* addressee)
{
    t_msg_channel_open msg;
    msg.sender_channel = sender_channel;
    msg.initial_window_size = initial_window_size;
    // Announces the largest frame this side accepts, which the peer uses to cut its data.
    msg.max_packet_size = TL_MAX_PACKET_SIZE;
    msg.channel_addressee = const_cast<char*>(addressee);
    return build(frame, TL_MSG_CHANNEL_OPEN, XDR_t_msg_channel_open, &msg);
}

size_t QJN_frame_builder::channel_open_confirm(char (&frame)[MAX_TUNNEL_PACKET_SIZE], ESL_UINT32 recipient_channel,
                                               ESL_UINT32 sender_channel, ESL_UINT32 initial_window_size)
{
    // The recipient is the number the peer chose in its open request; the sender is this side's
    // own.
    t_msg_channel_open_confirm msg;
    msg.recipient_channel = recipient_channel;
    msg.sender_channel = sender_channel;
    msg.initial_window_size = initial_window_size;
    msg.max_packet_size = TL_MAX_PACKET_SIZE;
    return build(frame, TL_MSG_CHANNEL_OPEN_CONFIRMATION, XDR_t_msg_channel_open_confirm, &msg);
}

size_t QJN_frame_builder::channel_open_failure(char (&frame)[MAX_TUNNEL_PACKET_SIZE], ESL_UINT32 recipient_channel,
                                               eTL_Reason_Code reason, const char* description)
{
    t_msg_channel_open_failure msg;
    msg.recipient_channel = recipient_channel;
    msg.reason_code = reason;
    msg.description = const_cast<char*>(description);
    return build(frame, TL_MSG_CHANNEL_OPEN_FAILURE, XDR_t_msg_channel_open_failure, &msg);
}

size_t QJN_frame_builder::window_adjust(char (&frame)[MAX_TUNNEL_PACKET_SIZE], ESL_UINT32 recipient_channel,
                                        ESL_UINT32 bytes_to_add)
{
    t_msg_channel_windows_adjust msg;
    msg.recipient_channel = recipient_channel;
    msg.bytes_to_add = bytes_to_add;
    return build(frame, TL_MSG_CHANNEL_WINDOW_ADJUST, XDR_t_msg_channel_windows_adjust, &msg);
}

size_t QJN_frame_builder::channel_close(char (&frame)[MAX_TUNNEL_PACKET_SIZE], ESL_UINT32 recipient_channel)
{
    t_msg_channel_close msg;
    msg.recipient_channel = recipient_channel;
    return build(frame, TL_MSG_CHANNEL_CLOSE, XDR_t_msg_channel_close, &msg);
}

// High byte first whatever the machine's order: 0x0123 is stored as 01 23.
void QJN_frame_builder::put_u16(char* at, ESL_UINT16 value)
{
    at[0] = static_cast<char>(value >> 8);
    at[1] = static_cast<char>(value);
}

ESL_UINT16 QJN_frame_builder::get_u16(const char* at)
{
    // Read as unsigned, because a signed char from 0x80 up would extend its sign: the bytes 01 80
    // must give 0x0180, not 0xFF80.
    const auto* p = reinterpret_cast<const unsigned char*>(at);
    return static_cast<ESL_UINT16>(p[0] << 8 | p[1]);
}

// The high half goes first, so 0x01020304 is stored as 01 02 03 04.
void QJN_frame_builder::put_u32(char* at, ESL_UINT32 value)
{
    put_u16(at, static_cast<ESL_UINT16>(value >> 16));
    put_u16(at + 2, static_cast<ESL_UINT16>(value));
}
