// Feeds arbitrary bytes to the tunnel's frame reader in pieces whose sizes the
// input chooses, as a TLS stream delivers them. Every decoded message must
// encode again into one frame, the reader must keep its buffer within one
// frame, and a framing error ends the stream as it ends a tunnel.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "qjnet/wire/qjn_frame_builder.h"
#include "qjnet/wire/qjn_frame_handler.h"
#include "qjnet/wire/qjn_frame_reader.h"

namespace {

// Re-encodes what it receives; a HELLO opens the tunnel as it does for real.
class Checking_Handler : public QJN_frame_handler
{
public:
    explicit Checking_Handler(bool hello) : hello_(hello) {}

    bool hello_received() const override { return hello_; }

    int on_global_request(const t_msg_global_request& message) override
    {
        if (message.request_type == TL_GREQUEST_HELLO)
            hello_ = true;
        return again(TL_MSG_GLOBAL_REQUEST, XDR_t_msg_global_request, message);
    }
    int on_channel_open(const t_msg_channel_open& message) override
    {
        return again(TL_MSG_CHANNEL_OPEN, XDR_t_msg_channel_open, message);
    }
    int on_channel_open_confirm(const t_msg_channel_open_confirm& message) override
    {
        return again(TL_MSG_CHANNEL_OPEN_CONFIRMATION, XDR_t_msg_channel_open_confirm, message);
    }
    int on_channel_open_failure(const t_msg_channel_open_failure& message) override
    {
        return again(TL_MSG_CHANNEL_OPEN_FAILURE, XDR_t_msg_channel_open_failure, message);
    }
    int on_window_adjust(const t_msg_channel_windows_adjust& message) override
    {
        return again(TL_MSG_CHANNEL_WINDOW_ADJUST, XDR_t_msg_channel_windows_adjust, message);
    }
    int on_channel_data(ESL_UINT32, const char* payload, size_t length) override
    {
        if (length > MAX_TUNNEL_PACKET_SIZE - TL_DATA_FRAME_PREFIX_SIZE)
            __builtin_trap();
        volatile char sink = length ? payload[length - 1] : 0;
        (void)sink;
        return 0;
    }
    int on_channel_close(const t_msg_channel_close& message) override
    {
        return again(TL_MSG_CHANNEL_CLOSE, XDR_t_msg_channel_close, message);
    }

private:
    template <class Body>
    int again(eTL_MSG type, XDR_Proc coder, const Body& message)
    {
        Body copy = message;
        char frame[MAX_TUNNEL_PACKET_SIZE];
        const size_t length = QJN_frame_builder::build(frame, type, coder, &copy);
        if (length > MAX_TUNNEL_PACKET_SIZE || QJN_frame_builder::get_u16(frame + 2) != type)
            __builtin_trap();
        return 0;
    }

    bool hello_;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    // The first byte: whether HELLO came already, and the largest piece size.
    Checking_Handler handler(data[0] & 1);
    const size_t piece_limit = size_t(data[0] >> 1) * 40 + 1;
    ++data;
    --size;

    QJN_frame_reader reader(0);
    char buffer[MAX_TUNNEL_PACKET_SIZE];
    size_t held = 0;
    while (size > 0)
    {
        const size_t piece = std::min({size, piece_limit, sizeof buffer - held});
        std::memcpy(buffer + held, data, piece);
        held += piece;
        data += piece;
        size -= piece;
        if (reader.process_incoming(buffer, held, handler) < 0)
            return 0;
        if (held > MAX_TUNNEL_PACKET_SIZE)
            __builtin_trap();
        if (held == sizeof buffer)
            // A full buffer without a whole frame cannot happen: a header
            // promising more than one frame is refused.
            __builtin_trap();
    }
    return 0;
}
