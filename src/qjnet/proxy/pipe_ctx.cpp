/*
 * Moves bytes between a local connection and a channel end. Bytes for the channel pass through
 * to_channel_ within one call, while bytes from it may wait in from_channel_, whose first pending_
 * bytes the local connection has yet to take. fill_from_channel appends there and flush_to_local
 * takes from the front. attach must come before the calls that use the channel, since they do not
 * check end_.
 */
#include "qjnet/proxy/pipe_ctx.h"

#include <cerrno>
#include <cstring>
#include <sys/socket.h>
#include <unistd.h>

#include "esl/esl_debug_group.h"
#include "net/socket_error.h"
#include "qjnet/server/qjn_handle_id_factory.h"
#include "qjnet/channels/qjn_socket_ptr.h"

ESL_DEBUG_GROUP(pipe2qjn)

PipeCtx::PipeCtx(int descriptor) : descriptor_(descriptor)
{
    pool_id_.idx = ESL_UINT32(descriptor);
    // Descriptor numbers are reused after a close, so the handle id tells a late event for an old
    // relay from one for its successor; the proxy compares both.
    pool_id_.handle_id = QJN_Handle_ID_Factory::instance()->allocate();
    name_ = ESL_String::formatted("%u.%d", unsigned(pool_id_.idx), pool_id_.handle_id);
}

PipeCtx::~PipeCtx()
{
    ::close(descriptor_);
    if (end_)
    {
        // Detached first, so that the closing end reports nothing about a
        // relay that is going away.
        end_->set_event_pool(pool_id_, nullptr);
        end_->destroy();
    }
    QJN_Handle_ID_Factory::instance()->release(pool_id_.handle_id);
}

void PipeCtx::attach(QJN_Socket_Ptr* end, QJN_Socket_Event_Pool_Base* pool)
{
    end_ = end;
    end_->set_event_pool(pool_id_, pool);
}

int PipeCtx::take_events()
{
    const int events = channel_events_;
    channel_events_ = 0;
    return events;
}

int PipeCtx::relay_to_channel()
{
    const ssize_t count = ::recv(descriptor_, to_channel_, sizeof to_channel_, 0);
    // An interrupted read is reported like an empty one, so the caller keeps the relay instead of
    // ending it.
    if (count < 0)
        return (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) ? -EAGAIN : -errno;
    if (count == 0)
        return 0;
    ESL_DEBUG_PRINT(2, "Channel %s, read %d bytes from unix socket\n", name_.c_str(), int(count));
    // The channel closing between the event and this call fails only this relay.
    try
    {
        end_->send(to_channel_, size_t(count));
    }
    catch (const Socket_Error& e)
    {
        ESL_DEBUG_PRINT(2, "Channel %s, send failed: %s\n", name_.c_str(), e.message());
        return -ENOTCONN;
    }
    return int(count);
}

void PipeCtx::relay_rest_to_channel()
{
    for (;;)
    {
        const ssize_t count = ::recv(descriptor_, to_channel_, sizeof to_channel_, MSG_DONTWAIT);
        if (count < 0 && errno == EINTR)
            continue;
        // If the channel takes only 1000 of 3000 bytes the loop stops, since reading on would send
        // later bytes after a gap.
        if (count <= 0 || end_->send_nonblocking(to_channel_, size_t(count)) != int(count))
            return;
        ESL_DEBUG_PRINT(2, "Channel %s, relayed the last %d bytes from the unix socket\n", name_.c_str(), int(count));
    }
}

int PipeCtx::fill_from_channel()
{
    if (pending_ == sizeof from_channel_)
        return 0;
    // New bytes go behind those still waiting: with 1000 pending, this read may take up to 63000.
    const int count = end_->recv_nonblocking(from_channel_ + pending_, sizeof from_channel_ - pending_);
    if (count == -EAGAIN)
        return 0;
    if (count < 0)
        return count;
    pending_ += size_t(count);
    return count;
}

bool PipeCtx::channel_has_input()
{
    return end_->has_input();
}

int PipeCtx::flush_to_local()
{
    size_t written = 0;
    while (written < pending_)
    {
        // With MSG_NOSIGNAL a local program that hung up shows as an EPIPE error here, not as a
        // SIGPIPE, which by default ends the process.
        const ssize_t count = ::send(descriptor_, from_channel_ + written, pending_ - written, MSG_NOSIGNAL);
        if (count < 0)
        {
            if (errno == EINTR)
                continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK)
                break;
            return -errno;
        }
        written += size_t(count);
    }
    // What stays behind moves to the front, so the room left is one run.
    std::memmove(from_channel_, from_channel_ + written, pending_ - written);
    pending_ -= written;
    return 0;
}
