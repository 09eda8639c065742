// What channel data can be delivered to: a tunnel (sending on a channel) or a
// channel end (receiving from its tunnel).
#pragma once

#include <cstddef>

#include "esl/esl_string.h"
#include "esl/esl_types.h"

class QJN_handle;

class QJN_delivery_handle
{
public:
    virtual ~QJN_delivery_handle() = default;
    QJN_delivery_handle(const QJN_delivery_handle&) = delete;
    QJN_delivery_handle& operator=(const QJN_delivery_handle&) = delete;

    // Stop and resume the end's flow towards its tunnel.
    virtual void hold_input() = 0;
    virtual void unhold_input() = 0;
    // The count accepted or a negative code.
    virtual int deliver(int channel_id, const void* data, size_t length) = 0;
    // As deliver, within one of the tunnel's input passes: an end may leave
    // its reader asleep until input_delivered, which the tunnel calls once the
    // pass is over and its lock is free, once for all the pass's frames.
    virtual int deliver_in_pass(int channel_id, const void* data, size_t length)
    {
        return deliver(channel_id, data, length);
    }
    virtual void input_delivered() {}
    virtual void window_adjust(int channel_id, ESL_UINT32 bytes_consumed) = 0;
    virtual void unlink(int channel_id) = 0;
    // The tunnel drops the channel (the peer closed it, or the tunnel went)
    // while its context still lives: an end may keep what it has not read.
    virtual void channel_removed(int channel_id) { unlink(channel_id); }
    virtual QJN_handle* cast_QJN_handle() = 0;

    const ESL_String& name() const { return name_; }
    void set_name(const ESL_String& name) { name_ = name; }

protected:
    QJN_delivery_handle() = default;

private:
    ESL_String name_;
};
