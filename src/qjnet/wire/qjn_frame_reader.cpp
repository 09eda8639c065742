/*
 * process_incoming() walks the buffer with a consumed offset: check_header() judges the next
 * frame, dispatch() runs it, and the leftover is compacted once at the end. dispatch() wraps
 * handle_frame(), which pairs a message type with its XDR coder and handler operation, and turns
 * exceptions into the framing error. The reader keeps no stream state of its own; a partial frame
 * stays in the caller's buffer and held between calls.
 */
#include "qjnet/wire/qjn_frame_reader.h"

#include <cerrno>
#include <cstring>

#include "esl/esl_assert.h"
#include "esl/esl_debug_group.h"
#include "esl/esl_exception.h"
#include "qjnet/wire/qjn_frame_bodies.h"
#include "qjnet/wire/qjn_frame_builder.h"
#include "qjnet/wire/qjn_frame_handler.h"
#include "xrpc/xdr_stream_free.h"
#include "xrpc/xdr_stream_input.h"
#include "xrpc/xrpc_memory_stream_input.h"

ESL_DEBUG_GROUP(qjn_tunnel)

namespace {

// Negative, so it cannot be confused with a frame length or with the 0 that means waiting for more
// bytes.
constexpr int framing_error = -ENOTCONN;

// A decoded body, released by the same coder whatever the handler does.
template <class Body>
class Decoded
{
public:
    Decoded(XDR_Proc coder, const char* body, size_t length) : coder_(coder)
    {
        XRPC_Memory_Stream_Input raw(body, body + length);
        XDR_StreamInput xdr(&raw);
        try
        {
            coder_(&xdr, &value_);
        }
        catch (...)
        {
            // The destructor does not run for an object whose constructor threw, so what was
            // decoded before the failure has to be released here.
            XDR_Free(&value_, coder_);
            throw;
        }
    }
    ~Decoded() { XDR_Free(&value_, coder_); }
    // A copy would make two destructors release the same decoded body.
    Decoded(const Decoded&) = delete;
    Decoded& operator=(const Decoded&) = delete;

    // The reference lives as long as this object. In handle_frame() the temporary lasts until the
    // full return expression is evaluated, so the handler must not keep pointers into the body.
    const Body& value() const { return value_; }

private:
    XDR_Proc coder_;
    Body value_;
};

} // namespace

// With held = 150 and frames of 100 and 80 bytes, the first is handled, the second has 50 bytes
// available and waits, and those 50 bytes move to the front with held = 50.
int QJN_frame_reader::process_incoming(char* buffer, size_t& held, QJN_frame_handler& handler) const
{
    ESL_ASSERT(held <= MAX_TUNNEL_PACKET_SIZE);
    size_t consumed = 0;
    int result = 0;
    while (result == 0)
    {
        const int length = check_header(buffer + consumed, held - consumed, handler);
        if (length <= 0)
        {
            result = length;
            break;
        }
        const int type = QJN_frame_builder::get_u16(buffer + consumed + 2);
        ESL_DEBUG_PRINT(3, "T.%d, incoming msg, size:%d, type:%s\n", tunnel_id_, length, NAME_eTL_MSG(type));
        // The length field counts the header too, so a bare 4-byte frame gives an empty body.
        result = dispatch(type, buffer + consumed + TL_FRAME_HEADER_SIZE, length - TL_FRAME_HEADER_SIZE, handler);
        if (result < 0)
            break;
        // A positive handler result also means success; left as it is, it would end the loop with
        // whole frames still unread.
        result = 0;
        consumed += length;
    }
    // On failure buffer and held stay as they were, although earlier frames may already have been
    // handled. Passing the same bytes in again would deliver those frames twice.
    if (result < 0)
        return result;
    held -= consumed;
    // The ranges can overlap, for example 150 bytes left after 100 consumed, so memcpy would not
    // do.
    std::memmove(buffer, buffer + consumed, held);
    return 0;
}

int QJN_frame_reader::check_header(const char* frame, size_t available, const QJN_frame_handler& handler) const
{
    if (available < TL_FRAME_HEADER_SIZE)
        return 0;
    const int length = QJN_frame_builder::get_u16(frame);
    const int type = QJN_frame_builder::get_u16(frame + 2);
    // Accepted lengths are 4 to 4128. A smaller one would make the body length wrap below zero,
    // and a larger one could never become whole in the buffer and would wait forever.
    if (length > int(MAX_TUNNEL_PACKET_SIZE) || length < int(TL_FRAME_HEADER_SIZE))
    {
        ESL_DEBUG_PRINT(0, "T.%d, process_incoming, Invalid msg size %d\n", tunnel_id_, length);
        return framing_error;
    }
    // Types 0 to 13 pass here, but some of them, such as 8, are still refused in handle_frame().
    if (type > TL_MSG_LAST)
    {
        ESL_DEBUG_PRINT(0, "T.%d, process_incoming, Unknown msg type: %d\n", tunnel_id_, type);
        return framing_error;
    }
    // The handler is asked again for every frame, so a HELLO handled earlier in the same buffer
    // can admit the frames behind it.
    if (!handler.hello_received() && type != TL_MSG_GLOBAL_REQUEST)
    {
        ESL_DEBUG_PRINT(0, "T.%d, process_incoming, Msg type: %d prior to HELLO - terminating tunnel\n", tunnel_id_,
                        type);
        return framing_error;
    }
    // This test comes last so that a bad header is refused at once instead of after its body has
    // arrived.
    if (size_t(length) > available)
    {
        ESL_DEBUG_PRINT(3, "T.%d, process_incoming, not enough data (msg_length %d > size %d)\n", tunnel_id_, length,
                        int(available));
        return 0;
    }
    return length;
}

int QJN_frame_reader::dispatch(int type, const char* body, size_t body_length, QJN_frame_handler& handler) const
{
    try
    {
        // The handler runs inside this try as well, so an exception from it ends the reading just
        // like a decoding error.
        return handle_frame(type, body, body_length, handler);
    }
    catch (const ESL_Exception& e)
    {
        ESL_DEBUG_PRINT(0, "T.%d, incoming msg, Exception: %s\n", tunnel_id_, e.message());
    }
    catch (...)
    {
        ESL_DEBUG_PRINT(0, "T.%d, incoming msg, unknown exception\n", tunnel_id_);
    }
    return framing_error;
}

int QJN_frame_reader::handle_frame(int type, const char* body, size_t body_length, QJN_frame_handler& handler) const
{
    switch (type)
    {
    case TL_MSG_GLOBAL_REQUEST:
        return handler.on_global_request(
            Decoded<t_msg_global_request>(XDR_t_msg_global_request, body, body_length).value());
    case TL_MSG_CHANNEL_OPEN:
        return handler.on_channel_open(Decoded<t_msg_channel_open>(XDR_t_msg_channel_open, body, body_length).value());
    case TL_MSG_CHANNEL_OPEN_CONFIRMATION:
        return handler.on_channel_open_confirm(
            Decoded<t_msg_channel_open_confirm>(XDR_t_msg_channel_open_confirm, body, body_length).value());
    case TL_MSG_CHANNEL_OPEN_FAILURE:
        return handler.on_channel_open_failure(
            Decoded<t_msg_channel_open_failure>(XDR_t_msg_channel_open_failure, body, body_length).value());
    case TL_MSG_CHANNEL_WINDOW_ADJUST:
        return handler.on_window_adjust(
            Decoded<t_msg_channel_windows_adjust>(XDR_t_msg_channel_windows_adjust, body, body_length).value());
    case TL_MSG_CHANNEL_DATA:
    {
        const Decoded<t_msg_channel_data> prefix(XDR_t_msg_channel_data, body, body_length);
        // This is 8 - 4 = 4 bytes. A 104-byte frame has a 100-byte body and gives the handler 96
        // payload bytes, passed in place from the receive buffer.
        const size_t prefix_size = TL_DATA_FRAME_PREFIX_SIZE - TL_FRAME_HEADER_SIZE;
        return handler.on_channel_data(prefix.value().recipient_channel, body + prefix_size, body_length - prefix_size);
    }
    case TL_MSG_CHANNEL_CLOSE:
        return handler.on_channel_close(
            Decoded<t_msg_channel_close>(XDR_t_msg_channel_close, body, body_length).value());
    // Named types without a case, such as TL_MSG_CHANNEL_EOF, end the reading here too.
    default:
        ESL_DEBUG_PRINT(0, "T.%d, incoming msg, Unsupported msg type: %s\n", tunnel_id_, NAME_eTL_MSG(type));
        return framing_error;
    }
}
