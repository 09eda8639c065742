// The peer's control commands, one per line on its standard input; see
// testpeer/README.md for the list. VIEWER is a viewer's hop name on its
// tunnel, "pemtor:<login>" once it signed in ("pemtor:unknown_user" before).
#pragma once

#include <string>
#include <vector>

class Pending_Notification;
class Test_Peer;
struct Peer_Context;
class Viewer_Notifier;

class Control_Input
{
public:
    enum class Outcome
    {
        done,
        failed,
        quit
    };

    // The peer stays with the caller and must be started.
    explicit Control_Input(Test_Peer& peer);

    // Runs one command; failed for an unknown or malformed one (reported on
    // stderr) or one whose viewer could not be reached.
    Outcome execute(const std::string& line);

private:
    using Words = std::vector<std::string>;

    bool assignment(const Words& words);
    bool delete_assignment(const Words& words);
    bool user_info(const Words& words);
    bool change_profile(const Words& words);
    bool delete_profile(const Words& words);
    bool fault(const Words& words);
    bool login_result(const Words& words);
    // Sends to the viewer when it is signed in; true when it is not.
    bool tell_if_signed_in(const std::string& viewer, const Pending_Notification& notification);

    Viewer_Notifier& notifier_;
    const Peer_Context& context_;
};
