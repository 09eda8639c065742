// The kinds of registered handle that the network server treats apart.
#pragma once

#include "qjnet/server/qjn_handle.h"
#include "qjnet/channels/qjn_single_channel_handle.h"
#include "qjnet/tunnel/qjn_tunnel.h"

// The handle as a tunnel, or null when it is none.
inline QJN_tunnel* as_tunnel(QJN_handle* handle)
{
    return handle && handle->type() == QJN_handle::T_Tunnel ? static_cast<QJN_tunnel*>(handle) : nullptr;
}

// The handle as a channel end (TCP or in-memory), or null when it is none.
inline QJN_single_channel_handle* as_channel_end(QJN_handle* handle)
{
    if (!handle || (handle->type() != QJN_handle::T_TCP_Local && handle->type() != QJN_handle::T_Mem_Local))
        return nullptr;
    return dynamic_cast<QJN_single_channel_handle*>(handle->cast_QJN_delivery_handle());
}
