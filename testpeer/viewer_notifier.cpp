/*
 * Sends notifications to viewers, each over a channel that is opened on first use and kept for the
 * viewer's session. Every send goes through call, which gets the channel from channel_for, has
 * ready_to_send check it and open its connection, and then invokes the stub. Ending a session
 * raises its number and detaches the channel, which calls under way notice by looking again under
 * mutex_. Where both locks are needed, a channel's sending is taken before mutex_, and mutex_ is
 * never held while a connection is opened or a call is made.
 */
#include "viewer_notifier.h"

#include <chrono>
#include <cstdio>
#include <thread>

#include "esl/esl_exception.h"
#include "qjnet/rpc/qjn_client_connection.h"
#include "qjnet/server/qjn_server.h"

// One session's channel to the viewer.
struct Viewer_Notifier::Channel
{
    // Held over each call on the channel, so its calls go one at a time and
    // in order; only another call on the same channel waits for it.
    std::mutex sending;
    // Under sending.
    std::unique_ptr<QJN_Client_Connection> connection;
    // Under the notifier's mutex: the handle id once a call may use it.
    int handle = -1;
};

Viewer_Notifier::Viewer_Notifier(QJN_Server* server) : server_(server) {}

Viewer_Notifier::~Viewer_Notifier() = default;

Viewer_Notifier::Session Viewer_Notifier::session_of(const std::string& viewer)
{
    std::lock_guard<std::mutex> lock(mutex_);
    // A viewer not seen before gets an entry here, so its session can be asked for before anything
    // is sent.
    return viewers_[viewer].session;
}

void Viewer_Notifier::end_session(const std::string& viewer)
{
    std::shared_ptr<Channel> ended;
    int handle = -1;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        Viewer& state = viewers_[viewer];
        ++state.session;
        // From here in_use fails for calls that still hold the channel; their shared pointers keep
        // it alive until they finish.
        ended = std::move(state.channel);
        // A handle of -1 means no call has passed ready_to_send's second look yet. One that is
        // still opening the connection will fail that look, so there is nothing to close.
        if (ended)
            handle = ended->handle;
    }
    // Once the network thread has closed the channel, no byte of the
    // session's calls can go out on it any more.
    if (handle >= 0)
    {
        server_->close_handle(handle);
        server_->wait_for_earlier_requests(handle);
    }
}

// Returns null when the session is over. *kept tells whether an earlier call already got as far as
// using the channel, which is what makes a failure worth a retry.
std::shared_ptr<Viewer_Notifier::Channel> Viewer_Notifier::channel_for(const std::string& viewer, Session session,
                                                                       bool* kept)
{
    std::lock_guard<std::mutex> lock(mutex_);
    Viewer& state = viewers_[viewer];
    if (state.session != session)
        return nullptr;
    if (!state.channel)
        state.channel = std::make_shared<Channel>();
    *kept = state.channel->handle >= 0;
    return state.channel;
}

// The caller holds mutex_. The channel is compared by address, so one that was replaced within the
// same session does not pass either.
bool Viewer_Notifier::in_use(const std::string& viewer, Session session, const Channel& channel) const
{
    const auto found = viewers_.find(viewer);
    return found != viewers_.end() && found->second.session == session && found->second.channel.get() == &channel;
}

// The caller holds the channel's sending lock, which guards connection. The first look avoids
// opening a connection for a session already over; the second is needed because the session may
// end while mutex_ is free during the opening and the hook.
bool Viewer_Notifier::ready_to_send(const std::string& viewer, Session session, Channel& channel)
{
    std::function<void()> hook;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!in_use(viewer, session, channel))
            return false;
        hook = send_hook_;
    }
    if (!channel.connection)
    {
        const std::string address = viewer + ";app:AT_QUIB";
        channel.connection = std::make_unique<QJN_Client_Connection>(address.c_str(), *server_, QJN_OBR_NO_BUFFER);
    }
    if (hook)
        hook();
    // Published with the look, so that a session that ends after it closes
    // the channel under the call.
    std::lock_guard<std::mutex> lock(mutex_);
    if (!in_use(viewer, session, channel))
        return false;
    channel.handle = channel.connection->handle_id();
    return true;
}

// Drops the channel only if it is still the viewer's current one, since another call may have put
// a new one in its place.
void Viewer_Notifier::forget(const std::string& viewer, const std::shared_ptr<Channel>& channel)
{
    std::lock_guard<std::mutex> lock(mutex_);
    const auto found = viewers_.find(viewer);
    if (found != viewers_.end() && found->second.channel == channel)
        found->second.channel.reset();
}

bool Viewer_Notifier::session_current(const std::string& viewer, Session session)
{
    std::lock_guard<std::mutex> lock(mutex_);
    return viewers_[viewer].session == session;
}

// Returns sent, unreachable when the channel fails in a live session, or session_over. An ended
// session is not a failure, so it is kept apart from unreachable.
template <typename Call>
Viewer_Notifier::Delivery Viewer_Notifier::call(const std::string& viewer, Session session, const std::string& what,
                                                bool quiet, Call invoke)
{
    // A kept channel may have gone with an earlier tunnel of the viewer's:
    // then one new channel is tried.
    bool retried = false;
    for (;;)
    {
        bool kept = false;
        const std::shared_ptr<Channel> channel = channel_for(viewer, session, &kept);
        if (!channel)
            break;
        // Declared after the shared pointer, so the mutex is unlocked before the last reference to
        // its channel can go.
        std::lock_guard<std::mutex> sending(channel->sending);
        try
        {
            // A channel that went meanwhile (its session ended, or a call
            // on it failed) leaves the choice to channel_for.
            if (!ready_to_send(viewer, session, *channel))
                continue;
            IPC_Pemtor_Notify::PemtorNotify_client_stub stub(channel->connection->connection());
            invoke(stub);
            std::printf("notified %s: %s\n", viewer.c_str(), what.c_str());
            std::fflush(stdout);
            return Delivery::sent;
        }
        catch (const ESL_Exception& error)
        {
            // Has to come before the retry, or channel_for would hand out the failed channel
            // again.
            forget(viewer, channel);
            if (!session_current(viewer, session))
                break;
            // A kept channel that fails is replaced once. If the new one fails too, retried is set
            // and the viewer counts as unreachable; a channel that was new at the first try gets
            // no second one.
            if (kept && !retried)
            {
                retried = true;
                continue;
            }
            if (!quiet)
                std::fprintf(stderr, "pemtor-testpeer: cannot notify %s: %s\n", viewer.c_str(), error.message());
            return Delivery::unreachable;
        }
    }
    std::printf("session of %s ended: %s not sent\n", viewer.c_str(), what.c_str());
    std::fflush(stdout);
    return Delivery::session_over;
}

bool Viewer_Notifier::ini_file_update(const std::string& viewer)
{
    // True also when the session ended before the call went out; only an unreachable viewer gives
    // false.
    return call(viewer, session_of(viewer), "ini_file_update", false,
                [](IPC_Pemtor_Notify::PemtorNotify& stub) { stub.ini_file_update(); }) != Delivery::unreachable;
}

bool Viewer_Notifier::upload_log_request(const std::string& viewer, ELogAmount amount)
{
    return call(viewer, session_of(viewer), NAME_ELogAmount(amount), false,
                [amount](IPC_Pemtor_Notify::PemtorNotify& stub) { stub.upload_log_request(amount); }) !=
           Delivery::unreachable;
}

namespace {

auto notification_call(const Pending_Notification& notification)
{
    // Holds the notification by reference, which is enough because call invokes it before
    // returning. The record is built anew at each invocation, so a retry does not reuse one.
    return [&notification](IPC_Pemtor_Notify::PemtorNotify& stub) {
        IPC_Pemtor_Notify::CLNT_UI_Pemtor_Notification record = notification.record();
        stub.notify(&record);
    };
}

} // namespace

bool Viewer_Notifier::notify(const std::string& viewer, const Pending_Notification& notification, bool quiet)
{
    return call(viewer, session_of(viewer), notification.what(), quiet, notification_call(notification)) !=
           Delivery::unreachable;
}

Viewer_Notifier::Delivery Viewer_Notifier::notify_in_session(const std::string& viewer, Session session,
                                                             const Pending_Notification& notification)
{
    // The session comes from the caller instead of being read now, so a notification meant for an
    // ended session is not sent into the viewer's next one.
    return call(viewer, session, notification.what(), true, notification_call(notification));
}

void Viewer_Notifier::set_send_hook(std::function<void()> hook)
{
    std::lock_guard<std::mutex> lock(mutex_);
    send_hook_ = std::move(hook);
}

void Viewer_Notifier::drop_tunnel(int channel)
{
    server_->close_carrying_tunnel(channel);
}

void Viewer_Notifier::drop_tunnel_and_wait(int channel)
{
    constexpr auto nap = std::chrono::milliseconds(10);
    constexpr auto limit = std::chrono::seconds(5);
    server_->close_carrying_tunnel(channel);
    const auto start = std::chrono::steady_clock::now();
    // Looks every 10 ms, about 500 times at most, and returns after five seconds even if the
    // handle is still there.
    while (server_->has_handle(channel) && std::chrono::steady_clock::now() - start < limit)
        std::this_thread::sleep_for(nap);
}
