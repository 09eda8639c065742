/*
 * Signs the viewer out first, then ends its notifier session if a notifier is set.
 */
#include "peer_context.h"

#include "viewer_notifier.h"

void Peer_Context::end_session(const std::string& viewer) const
{
    sessions.signed_out(viewer);
    if (notifier)
        notifier->end_session(viewer);
}
