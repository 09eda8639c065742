// A delivery handle bound to one tunnel channel: a channel end.
#pragma once

#include "qjnet/tunnel/qjn_delivery_handle.h"

class QJN_channel_ctx;
class QJN_tunnel;

class QJN_single_channel_handle : public QJN_delivery_handle
{
public:
    // False when the end has no channel (any more).
    virtual bool get_channel_info(int& state, int& peer_channel_id, QJN_tunnel*& tunnel) = 0;

    QJN_channel_ctx* channel_ctx() const { return channel_ctx_; }
    void set_channel_ctx(QJN_channel_ctx* ctx) { channel_ctx_ = ctx; }

protected:
    QJN_single_channel_handle() = default;

    // The context's part of get_channel_info; the caller guards the context.
    bool read_channel_info(int& state, int& peer_channel_id, QJN_tunnel*& tunnel) const;

private:
    QJN_channel_ctx* channel_ctx_ = nullptr;
};
