#include "peer_context.h"

#include "notification_queue.h"

void Peer_Context::end_session(const std::string& viewer) const
{
    sessions.signed_out(viewer);
    if (notifications)
        notifications->end_session(viewer);
}
