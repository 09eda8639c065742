// One relay of the Unix-socket proxy: an accepted local connection, the
// channel end it is joined to, and the bytes on their way in each direction.
#pragma once

#include <cstddef>

#include "esl/esl_string.h"
#include "qjnet/rpc/qjn_socket_event_pool.h"

class QJN_Socket_Ptr;

class PipeCtx
{
public:
    static constexpr size_t buffer_size = 64000;

    // Takes over the connected descriptor; the pool id is the descriptor
    // with a fresh handle id.
    explicit PipeCtx(int descriptor);
    // Closes the descriptor, destroys the channel end and gives the handle id back.
    ~PipeCtx();
    PipeCtx(const PipeCtx&) = delete;
    PipeCtx& operator=(const PipeCtx&) = delete;

    int descriptor() const { return descriptor_; }
    const t_qjn_pool_id& pool_id() const { return pool_id_; }
    // "%u.%d": the descriptor and the handle id.
    const ESL_String& name() const { return name_; }

    // Takes over the end and has it report its events to the pool.
    void attach(QJN_Socket_Ptr* end, QJN_Socket_Event_Pool_Base* pool);
    // Collects events from the pool's queue; take_events hands them over once.
    void add_events(int mask) { channel_events_ |= mask; }
    int take_events();

    // Reads what the local connection has and sends it on the channel
    // (waiting while the channel's window is used up). The count moved, 0 when
    // the connection closed, -EAGAIN when it had nothing, or another negated
    // error (the channel's errors included).
    int relay_to_channel();
    // The same for the last time, without waiting: what the local program
    // wrote before it hung up (a database client's goodbye) goes out as far
    // as the channel takes it at once.
    void relay_rest_to_channel();
    // Moves channel input into the room left in the from-channel buffer: the
    // count moved (0 when none was waiting), or a negated error.
    int fill_from_channel();
    // Writes what waits in the from-channel buffer to the local connection
    // as far as it takes it; 0, or a negated error.
    int flush_to_local();
    bool has_pending_output() const { return pending_ > 0; }
    bool channel_has_input();

private:
    int descriptor_;
    t_qjn_pool_id pool_id_;
    ESL_String name_;
    QJN_Socket_Ptr* end_ = nullptr;
    int channel_events_ = 0;
    size_t pending_ = 0;
    char to_channel_[buffer_size];
    char from_channel_[buffer_size];
};
