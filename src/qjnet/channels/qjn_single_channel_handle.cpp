/*
 * Copies state, peer id and tunnel out of the channel context, leaving the outputs untouched when
 * there is none.
 */
#include "qjnet/channels/qjn_single_channel_handle.h"

#include "qjnet/tunnel/qjn_channel_ctx.h"

bool QJN_single_channel_handle::read_channel_info(int& state, int& peer_channel_id, QJN_tunnel*& tunnel) const
{
    const QJN_channel_ctx* ctx = channel_ctx();
    if (!ctx)
        return false;
    state = ctx->state_;
    peer_channel_id = int(ctx->peer_id_);
    tunnel = ctx->tunnel_;
    return true;
}
