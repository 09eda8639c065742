// The tunnel's input: the read step, frame parsing and the data handed to the channel ends.
#include "qjnet/tunnel/qjn_tunnel.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <mutex>

#include "esl/esl_assert.h"
#include "esl/esl_debug_group.h"
#include "net/ms_clock.h"
#include "qjnet/tunnel/qjn_channel_ctx.h"
#include "qjnet/server/qjn_clock.h"
#include "qjnet/wire/qjn_frame_reader.h"
#include "qjnet/server/qjn_server_host.h"
#include "qjnet/tls/ssl_tcp_socket.h"
#include "xrpc/xrpc_wipe.h"
#include "qjnet/qjn_log_pointer.h"

ESL_DEBUG_GROUP(qjn_tunnel)

namespace {

using Guard = std::lock_guard<ESL_Thread_Mutex>;

bool quantum_used(ESL_INT64 start, int quantum_ms)
{
    return quantum_ms != -1 && get_ms_clock() - start >= quantum_ms;
}

} // namespace

// ---- input step --------------------------------------------------------------------

int QJN_tunnel::input_step(int quantum_ms)
{
    ESL_DEBUG_PRINT(4, "T.%d, __handle_input()\n", handle_id());
    const ESL_INT64 start = get_ms_clock();
    bool read_any = false;
    int result = 0;
    {
        Guard guard(mutex_);
        input_pending_ = false;
    }
    for (bool more = true; more;)
    {
        Guard guard(mutex_);
        ESL_ASSERT(MAX_TUNNEL_PACKET_SIZE >= in_size_);
        int n = ssl_->read(in_buffer_ + in_size_, MAX_TUNNEL_PACKET_SIZE - in_size_);
        if (n <= 0)
        {
            if (!read_any)
                return n;
            result = n;
            break;
        }
        read_any = true;
        in_size_ += static_cast<size_t>(n);
        if (!first_data_)
        {
            // The handshake is over: the frames wait for the server that keeps the tunnel.
            first_data_ = true;
            input_pending_ = true;
            result = -EAGAIN;
            break;
        }
        // What the frames make this side send (window returned to a sender,
        // the data it then lets go) leaves together after them; a failed
        // write has shut the socket down, which the next read reports.
        const bool queue_was_empty = begin_output_batch();
        result = process_incoming();
        end_output_batch(queue_was_empty);
        if (result < 0)
            break;
        if (quantum_used(start, quantum_ms))
        {
            // What the TLS layer already decrypted is read on the next pass.
            input_pending_ = true;
            result = n;
            more = false;
        }
        else if (!ssl_->has_pending_input())
        {
            // Nothing is left inside the TLS layer: the socket's next
            // readiness brings the rest, so a read that could only block is
            // one system call per pass saved.
            result = n;
            more = false;
        }
    }
    {
        Guard guard(mutex_);
        last_input_time_ = QJN_Clock::now_ms();
        note_input();
    }
    wake_readers();
    return result;
}

int QJN_tunnel::process_incoming()
{
    if (hello_state_ == HS_Closed)
        return -ENOTCONN;
    QJN_frame_reader reader(handle_id());
    sensitive_input_ = false;
    const int result = reader.process_incoming(in_buffer_, in_size_, *this);
    // The frames were read in place and what is left moved to the front: the
    // rest of the buffer holds stale copies, also of earlier partial frames.
    if (sensitive_input_)
        xrpc_wipe(in_buffer_ + in_size_, sizeof in_buffer_ - in_size_);
    return result;
}

void QJN_tunnel::note_input()
{
    if (QJN_server_host* srv = server())
        srv->note_input(this);
}
// ---- frames from the peer ----------------------------------------------------------

bool QJN_tunnel::hello_received() const
{
    return hello_state_ != HS_Awaited;
}

int QJN_tunnel::on_global_request(const t_msg_global_request& msg)
{
    if (msg.request_type == TL_GREQUEST_HELLO)
    {
        set_name(ESL_String(msg.my_hop ? msg.my_hop : ""));
        hello_state_ = HS_Received;
        ESL_DEBUG_PRINT(2, "T.%d, HELLO '%s'\n", handle_id(), name().c_str());
    }
    else
        ESL_DEBUG_PRINT(2, "T.%d, HB\n", handle_id());
    return 0;
}

int QJN_tunnel::on_channel_data(ESL_UINT32 recipient_channel, const char* payload, size_t length)
{
    QJN_channel_ctx* ctx = find_channel(recipient_channel);
    if (!ctx)
    {
        ESL_DEBUG_PRINT(1, "T.%d, data arrived for unknown channel %d\n", handle_id(), recipient_channel);
        return 0;
    }
    if (ctx->state_ != QJN_channel_ctx::CS_Open)
    {
        ESL_DEBUG_PRINT(1, "T.%d, channel %d in state %d (local=0x%x) while data arrived\n", handle_id(),
                        recipient_channel, ctx->state_, low_32_bits(ctx->local_));
        return 0;
    }
    ESL_DEBUG_PRINT(3, "T.%d, process_msg_data ctx:0x%x, %d bytes, LocatW:%u\n", handle_id(), low_32_bits(ctx),
                    static_cast<int>(length), static_cast<unsigned>(ctx->local_window_));
    if (ctx->unconsumed_ + static_cast<ESL_INT64>(length) > 2 * ctx->window_size_)
    {
        ESL_DEBUG_PRINT(1, "T.%d, channel %d closed, the peer sent %lld bytes beyond its window\n", handle_id(),
                        recipient_channel,
                        static_cast<long long>(ctx->unconsumed_ + static_cast<ESL_INT64>(length) - ctx->window_size_));
        remove_channel(recipient_channel);
        return 0;
    }
    if (!budget_->charge(length))
    {
        ESL_DEBUG_PRINT(1, "T.%d, channel %d closed, the tunnel's channels hold %llu bytes\n", handle_id(),
                        recipient_channel, static_cast<unsigned long long>(budget_->in_use()));
        remove_channel(recipient_channel);
        return 0;
    }
    ctx->unconsumed_ += static_cast<ESL_INT64>(length);
    sensitive_input_ = sensitive_input_ || ctx->sensitive_.load(std::memory_order_relaxed);
    int result = ctx->local_->deliver_in_pass(static_cast<int>(recipient_channel), payload, length);
    if (result < 0)
    {
        ESL_DEBUG_PRINT(2, "T.%d, channel %d local delivery failed (%d) '%s'\n", handle_id(), recipient_channel, result,
                        std::strerror(-result));
        remove_channel(recipient_channel);
        return 0;
    }
    note_delivered(ctx->local_);
    return 0;
}

void QJN_tunnel::note_delivered(QJN_delivery_handle* local)
{
    QJN_handle* handle = local->cast_QJN_handle();
    if (!handle || std::find(ends_to_wake_.begin(), ends_to_wake_.end(), local) != ends_to_wake_.end())
        return;
    handle->add_ref();
    ends_to_wake_.push_back(local);
}

void QJN_tunnel::wake_readers()
{
    std::vector<QJN_delivery_handle*> ends;
    {
        Guard guard(mutex_);
        ends.swap(ends_to_wake_);
    }
    for (QJN_delivery_handle* end : ends)
    {
        end->input_delivered();
        end->cast_QJN_handle()->release();
    }
}
