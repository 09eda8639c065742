// The tunnel's channel table: channels opened, found and removed, their windows, the peer's channel frames.
#include "qjnet/tunnel/qjn_tunnel.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <mutex>

#include "esl/esl_assert.h"
#include "esl/esl_debug_group.h"
#include "esl/esl_exception.h"
#include "net/socket_error.h"
#include "qjnet/tunnel/qjn_channel_ctx.h"
#include "qjnet/wire/qjn_data_frame_cutter.h"
#include "qjnet/server/qjn_net_settings.h"
#include "qjnet/server/qjn_server_host.h"

ESL_DEBUG_GROUP(qjn_tunnel)

namespace {

using Guard = std::lock_guard<ESL_Thread_Mutex>;

// Expects a non-negative b, so that INT64_MAX - b cannot overflow. Adding 20 to INT64_MAX - 10
// gives INT64_MAX instead of wrapping.
ESL_INT64 saturating_add(ESL_INT64 a, ESL_INT64 b)
{
    return a > INT64_MAX - b ? INT64_MAX : a + b;
}

// Taking 300 from 100 gives 0, not -200.
ESL_INT64 saturating_sub_to_zero(ESL_INT64 a, ESL_INT64 b)
{
    return a > b ? a - b : 0;
}

} // namespace

// ---- delivery operations on channels (channel ends) --------------------------------

void QJN_tunnel::window_adjust(int channel_id, ESL_UINT32 bytes_consumed)
{
    Guard guard(mutex_);
    QJN_channel_ctx* ctx = find_channel(static_cast<ESL_UINT32>(channel_id));
    if (!ctx)
        return;
    // Consumption is recorded and the budget refunded before the state is checked, so a channel
    // that is closing still gives its bytes back.
    ctx->local_window_ = saturating_sub_to_zero(ctx->local_window_, bytes_consumed);
    release_unconsumed(ctx, bytes_consumed);
    ESL_DEBUG_PRINT(3, "T.%d, window 0x%x -%u (LW:%d)\n", handle_id(), ctx->local_id_, bytes_consumed,
                    static_cast<int>(ctx->local_window_));
    // Window is returned in batches to avoid a frame for each small read. With a window of 32768
    // the threshold is 21845: consuming 10000 leaves 22768 and sends nothing; 1000 more leaves
    // 21768, so 11000 is granted and the window is full again.
    if (ctx->local_window_ >= ctx->window_size_ * 2 / 3)
        return;
    // Only an open channel has a peer to grant window to.
    if (ctx->state_ != QJN_channel_ctx::CS_Open)
        return;
    ESL_UINT32 grant = static_cast<ESL_UINT32>(ctx->window_size_ - ctx->local_window_);
    send_window_adjust(ctx, grant);
    ctx->local_window_ = ctx->window_size_;
}

void QJN_tunnel::unlink(int channel_id)
{
    Guard guard(mutex_);
    ESL_DEBUG_PRINT(4, "T.%d, unlink channel %d\n", handle_id(), channel_id);
    QJN_channel_ctx* ctx = find_channel(static_cast<ESL_UINT32>(channel_id));
    if (!ctx)
        return;
    // From here the tunnel no longer calls the end. The context stays in the table as CS_Closing
    // until remove_channel erases it, for instance when the peer's close arrives. A second unlink
    // sends nothing, since the state is no longer CS_Open.
    ctx->local_ = nullptr;
    if (ctx->state_ == QJN_channel_ctx::CS_Open && ctx->peer_id_ != QJN_channel_ctx::no_peer_id)
        send_channel_close(ctx->peer_id_);
    ctx->state_ = QJN_channel_ctx::CS_Closing;
}
// ---- channel table -----------------------------------------------------------------

ESL_UINT32 QJN_tunnel::next_channel_id()
{
    // Ids start at 1 and the unsigned counter eventually wraps, so the lookup keeps a new channel
    // from taking the id of one still in the table. Needs the mutex held by the caller.
    do
        ++last_channel_id_;
    while (channels_.count(last_channel_id_));
    return last_channel_id_;
}

QJN_channel_ctx* QJN_tunnel::new_channel(QJN_out_buffering_rule rule, const ESL_String& addressee,
                                         const std::function<void(QJN_channel_ctx*)>& attach)
{
    Guard guard(mutex_);
    auto ctx = std::make_unique<QJN_channel_ctx>(this, next_channel_id(), rule, addressee);
    // The open is queued before the context is registered: on failure the unique_ptr frees the
    // context and the table needs no undoing. The mutex is held to the end, so the peer's
    // confirmation cannot be handled before the context is registered and attach has run.
    int result = send_channel_open(ctx.get());
    if (result < 0)
        throw Socket_Error(-result, "new_channel.%s, %s", addressee.c_str(), std::strerror(-result));
    QJN_channel_ctx* raw = ctx.get();
    channels_[raw->local_id_] = std::move(ctx);
    if (attach)
        attach(raw);
    return raw;
}

QJN_channel_ctx* QJN_tunnel::find_channel(ESL_UINT32 local_id)
{
    // The lock ends with this call, so a caller that goes on using the pointer must hold the mutex
    // itself; otherwise remove_channel may free the context.
    Guard guard(mutex_);
    auto it = channels_.find(local_id);
    return it == channels_.end() ? nullptr : it->second.get();
}

void QJN_tunnel::remove_channel(ESL_UINT32 local_id)
{
    // Callers hold the mutex. The end is told first, while the context still lives; unlink then
    // sends a close if the channel is still open, the remaining unconsumed bytes return to the
    // budget, and the erase frees the context. An end that unlinks itself from channel_removed
    // does no harm, since unlink does not erase and a second one sends no further close.
    QJN_channel_ctx* ctx = find_channel(local_id);
    if (!ctx)
        return;
    if (QJN_delivery_handle* local = ctx->local_)
        local->channel_removed(static_cast<int>(local_id));
    unlink(static_cast<int>(local_id));
    release_unconsumed(ctx, ctx->unconsumed_);
    channels_.erase(local_id);
}

void QJN_tunnel::release_unconsumed(QJN_channel_ctx* ctx, ESL_INT64 bytes)
{
    // The clamp keeps an end from refunding more than is outstanding: with 500 unconsumed and 800
    // reported, 500 go back and the count stops at 0. This also lets remove_channel release just
    // the remainder.
    const ESL_INT64 released = std::min(bytes, ctx->unconsumed_);
    ctx->unconsumed_ -= released;
    budget_->refund(static_cast<size_t>(released));
}
// ---- channel frames from the peer --------------------------------------------------

int QJN_tunnel::on_channel_open(const t_msg_channel_open& msg)
{
    const char* addressee = msg.channel_addressee ? msg.channel_addressee : "";
    ESL_DEBUG_PRINT(2, "T.%d, process_msg_channel_open, '%s', r:%d\n", handle_id(), addressee, msg.sender_channel);
    // A refusal answers the peer and returns 0, because a negative result would close the whole
    // tunnel and its other channels.
    if (!QJN_data_frame_cutter::usable_max_packet_size(msg.max_packet_size))
    {
        ESL_DEBUG_PRINT(1, "T.%d, channel open refused, max packet size %u leaves no payload room\n", handle_id(),
                        static_cast<unsigned>(msg.max_packet_size));
        send_channel_open_failure(msg.sender_channel, "failed to create local connection");
        return 0;
    }
    // The table also counts channels in CS_Closing that wait for the peer's close, so they use up
    // the limit until they are erased.
    if (channels_.size() >= QJN_Net_Settings::max_channels_per_tunnel())
    {
        // Each channel costs memory on this side: a peer may not open them without end.
        ESL_DEBUG_PRINT(1, "T.%d, channel open refused, %u channels are open\n", handle_id(),
                        static_cast<unsigned>(channels_.size()));
        send_channel_open_failure(msg.sender_channel, "too many channels", TL_RC_OPEN_RESOURCE_SHORTAGE);
        return 0;
    }
    auto ctx = std::make_unique<QJN_channel_ctx>(this, next_channel_id(), QJN_OBR_BUFFER, ESL_String(addressee));
    ctx->peer_id_ = msg.sender_channel;
    ctx->peer_window_ = msg.initial_window_size;
    ctx->peer_max_packet_size_ = msg.max_packet_size;
    ESL_UINT32 id = ctx->local_id_;
    channels_[id] = std::move(ctx);
    // The channel is registered as CS_Opening now, so a close from the peer can already find it.
    // Its local end and the confirmation follow in complete_channel_opens, once the lock is free.
    opens_to_complete_.push_back(id);
    return 0;
}

void QJN_tunnel::complete_channel_opens()
{
    // Takes one id per round so that the lock is free while the local end is made. Opens queued in
    // the meantime are picked up by a later round.
    for (;;)
    {
        ESL_UINT32 id;
        ESL_String addressee;
        QJN_channel_ctx* ctx;
        QJN_server_host* srv;
        {
            Guard guard(mutex_);
            if (opens_to_complete_.empty())
                return;
            id = opens_to_complete_.front();
            opens_to_complete_.erase(opens_to_complete_.begin());
            ctx = find_channel(id);
            // The peer may have closed the channel, or the tunnel shut down, before its turn came;
            // such an id is dropped without making an end.
            if (!ctx || ctx->state_ != QJN_channel_ctx::CS_Opening)
                continue;
            addressee = ctx->addressee_;
            srv = server();
        }
        QJN_delivery_handle* local = nullptr;
        // With no server, or after an ESL_Exception, local stays null, and complete_channel_open
        // turns that into a failure reply to the peer.
        try
        {
            // Outside the tunnel's lock: the new end may go to the RPC server.
            if (srv)
                local = srv->new_QJN_local_req(addressee, ctx);
        }
        catch (const ESL_Exception& e)
        {
            ESL_DEBUG_PRINT(0, "T.%d, Failed to create channel ctx\n", handle_id());
        }
        complete_channel_open(id, local);
    }
}

void QJN_tunnel::complete_channel_open(ESL_UINT32 local_id, QJN_delivery_handle* local)
{
    Guard guard(mutex_);
    QJN_channel_ctx* ctx = find_channel(local_id);
    // The channel is looked up again by id because the lock was free while the end was made.
    if (!ctx || ctx->state_ != QJN_channel_ctx::CS_Opening || hello_state_ == HS_Closed)
    {
        // The peer or the tunnel closed the channel meanwhile.
        if (local)
            local->unlink(static_cast<int>(local_id));
        return;
    }
    if (!local)
    {
        // The state is still CS_Opening, so the unlink inside remove_channel sends no close and
        // the peer gets just the failure.
        send_channel_open_failure(ctx->peer_id_, "failed to create local connection");
        remove_channel(local_id);
        return;
    }
    // The end is attached before the confirmation is sent, so that if sending fails remove_channel
    // can tell it the channel is gone. The mutex keeps other threads' deliver calls waiting, so
    // their data cannot overtake the confirmation, and the end is resumed only after it.
    ctx->local_ = local;
    ctx->state_ = QJN_channel_ctx::CS_Open;
    if (send_channel_open_confirm(ctx) < 0)
        remove_channel(local_id);
    else
        local->unhold_input();
}

int QJN_tunnel::on_channel_open_confirm(const t_msg_channel_open_confirm& msg)
{
    ESL_DEBUG_PRINT(2, "T.%d, process_msg_open_channel_confirm, l:%d, r:%d\n", handle_id(), msg.recipient_channel,
                    msg.sender_channel);
    QJN_channel_ctx* ctx = find_channel(msg.recipient_channel);
    if (!ctx)
    {
        ESL_DEBUG_PRINT(1, "T.%d, Invalid Open Channel Confirm received for non-existing channel %d\n", handle_id(),
                        msg.recipient_channel);
        // The peer believes this channel is open, so it is answered under its own id; the tunnel
        // itself stays up.
        send_channel_open_failure(msg.sender_channel, "unknown channel confirmed");
        return 0;
    }
    switch (ctx->state_)
    {
    case QJN_channel_ctx::CS_Opening:
        ctx->peer_id_ = msg.sender_channel;
        ctx->peer_window_ = msg.initial_window_size;
        ctx->peer_max_packet_size_ = msg.max_packet_size;
        ctx->state_ = QJN_channel_ctx::CS_Open;
        // The peer id and CS_Open are already set, so remove_channel also sends the peer a close
        // for the channel it has just confirmed.
        if (!QJN_data_frame_cutter::usable_max_packet_size(msg.max_packet_size))
        {
            ESL_DEBUG_PRINT(1, "T.%d, channel %d closed, max packet size %u leaves no payload room\n", handle_id(),
                            ctx->local_id_, static_cast<unsigned>(msg.max_packet_size));
            remove_channel(ctx->local_id_);
            return 0;
        }
        ESL_ASSERT(ctx->local_);
        ctx->local_->unhold_input();
        break;
    // The end unlinked before the confirmation came, when no peer id was known and no close could
    // be sent. It goes out now, to the id in the message, and the context waits for the peer's
    // close.
    case QJN_channel_ctx::CS_Closing: send_channel_close(msg.sender_channel); break;
    // A repeated confirmation of an open channel is ignored, so it cannot replace the peer id or
    // reset the window.
    default: break;
    }
    return 0;
}

int QJN_tunnel::on_channel_open_failure(const t_msg_channel_open_failure& msg)
{
    const char* description = msg.description ? msg.description : "";
    QJN_channel_ctx* ctx = find_channel(msg.recipient_channel);
    if (!ctx)
    {
        ESL_DEBUG_PRINT(1, "T.%d, process_msg_open_channel_failure, unknown channel %d, '%s'\n", handle_id(),
                        msg.recipient_channel, description);
        return 0;
    }
    ESL_DEBUG_PRINT(2, "T.%d, process_msg_open_channel_failure, l:%d, '%s'\n", handle_id(), msg.recipient_channel,
                    description);
    // For a channel still in CS_Opening this tells the end and sends no close, as the peer never
    // opened its side.
    remove_channel(msg.recipient_channel);
    return 0;
}

int QJN_tunnel::on_window_adjust(const t_msg_channel_windows_adjust& msg)
{
    QJN_channel_ctx* ctx = find_channel(msg.recipient_channel);
    if (!ctx)
    {
        ESL_DEBUG_PRINT(1, "T.%d, window adjust for invalid channel %d\n", handle_id(), msg.recipient_channel);
        return 0;
    }
    // Before the confirmation the window is not yet known, and on_channel_open_confirm would
    // overwrite anything added here; a closing channel sends no more data.
    if (ctx->state_ != QJN_channel_ctx::CS_Open)
        return 0;
    ESL_INT64 before = ctx->peer_window_;
    ctx->peer_window_ = saturating_add(before, msg.bytes_to_add);
    ESL_DEBUG_PRINT(3, "T.%d, process_msg_window_adjust 0x%x %u -> %u\n", handle_id(), ctx->local_id_,
                    static_cast<unsigned>(std::min<ESL_INT64>(before, UINT32_MAX)),
                    static_cast<unsigned>(std::min<ESL_INT64>(ctx->peer_window_, UINT32_MAX)));
    ESL_ASSERT(ctx->local_);
    // deliver takes nothing while the window is 0, so the end has to be told to try again. After
    // an adjustment of 11000 from 0, it can send up to 11000 bytes.
    ctx->local_->unhold_input();
    return 0;
}

int QJN_tunnel::on_channel_close(const t_msg_channel_close& msg)
{
    ESL_DEBUG_PRINT(2, "T.%d, process_msg_channel_close, l:%d\n", handle_id(), msg.recipient_channel);
    QJN_channel_ctx* ctx = find_channel(msg.recipient_channel);
    if (!ctx)
    {
        ESL_DEBUG_PRINT(1, "T.%d, no channel %d found to close\n", handle_id(), msg.recipient_channel);
        return 0;
    }
    // An end that unlinked earlier has already left the state at CS_Closing, and then the peer's
    // close is not answered with another one.
    if (ctx->state_ != QJN_channel_ctx::CS_Closing)
    {
        // Set before remove_channel, whose unlink would otherwise find CS_Open and send a second
        // close.
        ctx->state_ = QJN_channel_ctx::CS_Closing;
        if (ctx->peer_id_ != QJN_channel_ctx::no_peer_id)
            send_channel_close(ctx->peer_id_);
    }
    remove_channel(msg.recipient_channel);
    return 0;
}
