// The peer's control commands, one per line on its standard input:
//   ini-update VIEWER            tell the viewer "PEMTOR.ini" changed
//   upload-log VIEWER AMOUNT     ask for its logs (LA_NONE, LA_CURRENT, LA_DUMPS, LA_ALL)
//   forced-logout VIEWER         log the viewer's user out
//   user-deleted VIEWER          tell the viewer its user was deleted
//   quit                         stop the peer
// VIEWER is the viewer's hop name on its tunnel, such as "pemtor:unknown_user".
#pragma once

#include <string>

#include "viewer_notifier.h"

class Control_Input
{
public:
    enum class Outcome
    {
        done,
        failed,
        quit
    };

    // The notifier stays with the caller.
    explicit Control_Input(Viewer_Notifier& notifier) : notifier_(notifier) {}

    // Runs one command; failed for an unknown or malformed one (reported on
    // stderr) or one whose viewer could not be reached.
    Outcome execute(const std::string& line);

private:
    Viewer_Notifier& notifier_;
};
