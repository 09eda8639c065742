// The receiver of an in-memory channel end's events, for users that wait on
// many ends at once instead of blocking in one.
#pragma once

#include "esl/esl_types.h"

// Names an end inside its pool.
struct t_qjn_pool_id
{
    ESL_UINT32 idx = 0;
    int handle_id = -1;
};

class QJN_Socket_Event_Pool_Base
{
public:
    enum : int
    {
        // Input arrived.
        EVENT_INPUT = 1,
        // The end may send again.
        EVENT_OUTPUT = 2,
        // The channel is gone.
        EVENT_CLOSED = 4
    };

    virtual ~QJN_Socket_Event_Pool_Base() = default;
    // Called on the network server's thread with the end's mutex held: must
    // not call back into the end.
    virtual void add_event(const t_qjn_pool_id& id, int mask) = 0;
};
