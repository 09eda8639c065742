// Where built frames go: the tunnel's send queue.
#pragma once

#include <cstddef>

class QJN_frame_sink
{
public:
    virtual ~QJN_frame_sink() = default;
    // The frame's length when queued, or a negative code (nothing of the
    // frame is then queued).
    virtual int send_frame(const char* frame, size_t length) = 0;
};
