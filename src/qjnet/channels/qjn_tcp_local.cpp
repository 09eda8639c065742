/*
 * Carries bytes between a local TCP socket and a tunnel channel. Data from the tunnel is written
 * to the socket at once, or queued in the context's input_ until handle_output drains it. Data
 * from the socket gathers in the end's own input_ and goes to the tunnel or, behind earlier unsent
 * bytes, into the context's output cache, which unhold_input drains. An accepted connection starts
 * in state 0 and must first send a header naming its channel; in state 1 the end needs a channel
 * context to work.
 */
#include "qjnet/channels/qjn_tcp_local.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <sys/socket.h>

#include "esl/esl_assert.h"
#include "esl/esl_debug_group.h"
#include "net/io_handle_set.h"
#include "net/tcp_socket.h"
#include "qjnet/tunnel/qjn_channel_ctx.h"
#include "qjnet/channels/qjn_channel_opener.h"
#include "qjnet/server/qjn_clock.h"
#include "qjnet/server/qjn_server_host.h"
#include "qjnet/tunnel/qjn_tunnel.h"

ESL_DEBUG_GROUP(qjn_tl)

namespace {

// Window is returned in lots above this size, so that small writes don't each cause an adjustment.
constexpr ESL_UINT64 window_batch = 2048;
// Ends the channel header of an accepted connection.
constexpr char header_marker[] = "###\t";
// Leaves out the literal's terminating null.
constexpr size_t marker_size = 4;
// The header's first bytes are not examined.
constexpr size_t header_skip = 4;

bool same_endpoint(const IP_Addr& a, const IP_Addr& b)
{
    return ipv4_of(&a) == ipv4_of(&b) && a.port == b.port;
}

} // namespace

// An empty name means an accepted connection whose channel is still to be read from its header
// (state 0); a named end starts out forwarding (state 1).
QJN_tcp_local::QJN_tcp_local(int descriptor, QJN_channel_ctx* ctx, const ESL_String& name, QJN_server_host* host)
    : QJN_event_handle(T_TCP_Local, descriptor, name.empty()), state_(name.empty() ? 0 : 1),
      socket_(std::make_unique<TCP_Socket>(descriptor)), input_size_(0), pending_window_(0), host_(host)
{
    set_name(name);
    set_channel_ctx(ctx);
}

QJN_tcp_local::~QJN_tcp_local()
{
    ESL_DEBUG_PRINT(4, "L.%d, ~QJN_tcp_local\n", handle_id());
    // A tunnel must never keep a channel whose end is gone.
    shutdown();
}

void QJN_tcp_local::hold_input()
{
    ESL_ASSERT(0);
}

int QJN_tcp_local::deliver(int channel_id, const void* data, size_t length)
{
    ESL_DEBUG_PRINT(4, "L.%d, deliver(0x%x, %zu)\n", handle_id(), unsigned(channel_id), length);
    const int reported = int(std::min<size_t>(length, INT_MAX));
    if (state_ != 1)
    {
        ESL_DEBUG_PRINT(1, "L.%d, deliver() called while not in status\n", handle_id());
        return reported;
    }
    QJN_channel_ctx* ctx = channel_ctx();
    if (!ctx)
        return -ENOTCONN;
    const char* bytes = static_cast<const char*>(data);
    size_t written = 0;
    // Writing directly is allowed only while nothing is queued; otherwise new bytes would overtake
    // older ones.
    if (ctx->input_.size() == 0)
    {
        const int result = write_socket(bytes, size_t(reported));
        if (result < 0)
        {
            ESL_DEBUG_PRINT(2, "L.%d, deliver(0x%x, %zu) - write failed with res:%d\n", handle_id(),
                            unsigned(channel_id), length, result);
            shut_connection();
            return result;
        }
        written = size_t(result);
        move_local_window(written);
    }
    if (written < size_t(reported))
    {
        // The queued rest still counts as taken, but its window is returned only when
        // handle_output has written it, so a slow socket holds the peer back.
        if (ctx->input_.write(bytes + written, size_t(reported) - written) < 0)
            return -ENOMEM;
        host_->add_event(socket(), IO_Handle_Set::IO_OUTPUT);
    }
    return reported;
}

void QJN_tcp_local::unhold_input()
{
    QJN_channel_ctx* ctx = channel_ctx();
    if (ctx && ctx->output_cache_)
    {
        mem_chunk_stream* cache = ctx->output_cache_;
        // The cache is older than anything in input_, so it goes first. A short take means the
        // tunnel is full again: the remainder stays cached, and handle_input then adds to it
        // instead of passing it by.
        while (cache->size() > 0)
        {
            size_t run = 0;
            const char* first = cache->peek(run);
            const int taken = ctx->tunnel_->deliver(int(ctx->local_id_), first, run);
            if (taken < 0)
            {
                ESL_DEBUG_PRINT(2, "L.%d, unhold_input, deliver failed with '%s' (%d)\n", handle_id(), strerror(-taken),
                                -taken);
                shut_connection();
                return;
            }
            cache->consume(size_t(taken));
            ctx->bytes_sent_ += ESL_UINT64(taken);
            if (size_t(taken) < run)
                break;
        }
    }
    int watch_mask = IO_Handle_Set::IO_INPUT;
    // Moves on what waited in input_ and resumes watching, which handle_input stops when that
    // buffer fills. After the peer's end of stream, the error returned once all is sent closes the
    // connection here.
    if (handle_input(watch_mask, -1) < 0)
        shut_connection();
    else if (!input_ended_)
        host_->add_event(socket(), IO_Handle_Set::IO_INPUT);
}

void QJN_tcp_local::unlink(int channel_id)
{
    ESL_DEBUG_PRINT(2, "L.%d, unlink, channel %d\n", handle_id(), channel_id);
    set_channel_ctx(nullptr);
    shut_connection();
}

bool QJN_tcp_local::get_channel_info(int& state, int& peer_channel_id, QJN_tunnel*& tunnel)
{
    return read_channel_info(state, peer_channel_id, tunnel);
}

void QJN_tcp_local::shutdown()
{
    // unlink clears the context, so a second call, such as the destructor's, does nothing. The id
    // is copied first because the context is not touched again after the tunnel's unlink.
    QJN_channel_ctx* ctx = channel_ctx();
    if (!ctx)
        return;
    const int channel_id = int(ctx->local_id_);
    ctx->tunnel_->unlink(channel_id);
    unlink(channel_id);
}

int QJN_tcp_local::handle_connected()
{
    socket_->local_name();
    socket_->peer_name();
    return 0;
}

int QJN_tcp_local::handle_output(int& watch_mask, int quantum_ms)
{
    ESL_DEBUG_PRINT(4, "L.%d, handle_output()\n", handle_id());
    const ESL_INT64 start = QJN_Clock::now_ms();
    QJN_channel_ctx* ctx = channel_ctx();
    if (!ctx && state_ == 1)
        return -ENOTCONN;
    int result = 0;
    // Writes run by run until the queue is empty, the socket takes less than offered, an error
    // comes or the time is up. A negative quantum sets no limit; 0 stops after one run.
    while (ctx && ctx->input_.size() > 0)
    {
        size_t run = 0;
        const char* first = ctx->input_.peek(run);
        result = write_socket(first, run);
        if (result > 0)
        {
            ctx->input_.consume(size_t(result));
            move_local_window(size_t(result));
        }
        const bool out_of_time = quantum_ms >= 0 && QJN_Clock::now_ms() - start >= quantum_ms;
        if (result < 0 || size_t(result) < run || out_of_time)
            break;
    }
    if (ctx && ctx->input_.size() > 0)
        return result;
    // Reached only with an empty queue: a writable socket left under watch would keep reporting
    // with nothing to write.
    host_->remove_event(socket(), IO_Handle_Set::IO_OUTPUT);
    return result;
}

int QJN_tcp_local::handle_input(int& watch_mask, int quantum_ms)
{
    ESL_DEBUG_PRINT(4, "LC.%d handle_input()\n", handle_id());
    if (state_ == 1 && !channel_ctx())
        return -ENOTCONN;
    // The size check matters: with a full buffer recv would be asked for 0 bytes, and its 0 would
    // pass for the end of the stream.
    if (input_size_ < INPUT_BUFFER_SIZE && !input_ended_)
    {
        const int result = read_socket();
        if (result < 0)
            return result;
    }
    if (state_ == 0)
    {
        const int header = read_channel_header();
        // 1 means the header is still incomplete, a negative code that the connection must end.
        if (header != 0)
            return header;
    }
    const int result = input_size_ > 0 ? forward_input() : 0;
    // The end of the stream is reported only after the last buffered and cached byte has gone to
    // the tunnel.
    if (result >= 0 && input_ended_ && !has_unsent_input())
        return -ENOTCONN;
    // A full buffer or an ended stream stays readable without any progress, so the watch is
    // dropped.
    if (result >= 0 && (input_size_ == INPUT_BUFFER_SIZE || input_ended_))
        host_->remove_event(socket(), IO_Handle_Set::IO_INPUT);
    return result;
}

int QJN_tcp_local::read_channel_header()
{
    // The shortest header is 8 bytes: 4 skipped and 4 of marker.
    if (input_size_ < 2 * marker_size)
        return 1;
    const char* begin = input_ + header_skip;
    const char* end = input_ + input_size_;
    const char* marker = std::search(begin, end, header_marker, header_marker + marker_size);
    if (marker == end && input_size_ == INPUT_BUFFER_SIZE)
    {
        // Nothing more can be read into a full buffer: waiting would spin on a readable socket.
        ESL_DEBUG_PRINT(1, "L.%d, handle_input, channel header longer than %d bytes\n", handle_id(),
                        int(INPUT_BUFFER_SIZE));
        return -ENOTCONN;
    }
    if (marker == end)
        return 1;
    // With 30 bytes read and the marker at offset 20, the address is the 16 bytes from offset 4,
    // and the 6 bytes from offset 24 move to the front as the channel's first data.
    const ESL_String address(begin, size_t(marker - begin), 0);
    if (!QJN_channel_opener(*host_).new_QJN_tcp_local_came(address, this))
        return -ENOTCONN;
    const char* data = marker + marker_size;
    input_size_ = size_t(end - data);
    std::memmove(input_, data, input_size_);
    state_ = 1;
    return 0;
}

int QJN_tcp_local::forward_input()
{
    QJN_channel_ctx* ctx = channel_ctx();
    mem_chunk_stream* cache = ctx->output_cache_;
    if (cache && cache->size() > 0)
    {
        // Cached bytes must leave first, so new input joins them. The total has to stay below the
        // limit: with a limit of 1000 and 600 cached, 399 bytes fit and 400 do not.
        if (cache->size() + input_size_ < host_->buffer_size())
        {
            const int moved = int(input_size_);
            if (cache->write(input_, input_size_) < 0)
                return -ENOMEM;
            input_size_ = 0;
            return moved;
        }
        if (ctx->rule_ == QJN_OBR_BUFFER_OR_DISCONNECT)
        {
            ESL_DEBUG_PRINT(1, "L.%d, handle_input, reached buffer limit (%d). Channel will be closed\n", handle_id(),
                            int(cache->size()));
            return -ENOTCONN;
        }
        // The input stays in input_; once that is full, handle_input stops reading and TCP slows
        // the sender.
        return 0;
    }
    const int taken = ctx->tunnel_->deliver(int(ctx->local_id_), input_, input_size_);
    if (taken < 0)
        return taken;
    ctx->bytes_sent_ += ESL_UINT64(taken);
    keep_unsent(size_t(taken));
    return taken;
}

// Moves what the tunnel did not take into the cache or, failing that, to the front of input_. With
// 1000 bytes and 300 taken, 700 remain, and the next read appends after them.
void QJN_tcp_local::keep_unsent(size_t taken)
{
    mem_chunk_stream* cache = channel_ctx()->output_cache_;
    const size_t rest = input_size_ - taken;
    if (rest > 0 && cache && cache->write(input_ + taken, rest) >= 0)
    {
        input_size_ = 0;
        return;
    }
    std::memmove(input_, input_ + taken, rest);
    input_size_ = rest;
}

// Returns 0 when the socket would block, so callers see a short write and not an error. Counts
// into the channel context, which must be set.
int QJN_tcp_local::write_socket(const char* data, size_t length)
{
    const ssize_t count = ::send(socket(), data, length, MSG_NOSIGNAL);
    if (count >= 0)
    {
        channel_ctx()->bytes_received_ += ESL_UINT64(count);
        return int(count);
    }
    return errno == EAGAIN || errno == EWOULDBLOCK ? 0 : -errno;
}

int QJN_tcp_local::read_socket()
{
    const ssize_t count = ::recv(socket(), input_ + input_size_, INPUT_BUFFER_SIZE - input_size_, 0);
    if (count > 0)
    {
        input_size_ += size_t(count);
        return int(count);
    }
    if (count == 0)
    {
        // What came before the end still goes through the channel.
        if (state_ != 1 || !has_unsent_input())
            return -ENOTCONN;
        input_ended_ = true;
        return 0;
    }
    return errno == EAGAIN || errno == EWOULDBLOCK ? 0 : -errno;
}

bool QJN_tcp_local::has_unsent_input()
{
    const QJN_channel_ctx* ctx = channel_ctx();
    return input_size_ > 0 || (ctx && ctx->output_cache_ && ctx->output_cache_->size() > 0);
}

void QJN_tcp_local::move_local_window(size_t written)
{
    ESL_DEBUG_PRINT(3, "L.%d, move_local_window %zu\n", handle_id(), written);
    pending_window_ += written;
    if (pending_window_ <= window_batch)
        return;
    // Writes of 1500 and 600 bytes return nothing after the first and 2100 after the second.
    // Exactly 2048 still waits.
    const ESL_UINT32 returned = ESL_UINT32(std::min<ESL_UINT64>(pending_window_, UINT32_MAX));
    pending_window_ -= returned;
    QJN_channel_ctx* ctx = channel_ctx();
    ctx->tunnel_->window_adjust(int(ctx->local_id_), returned);
}

void QJN_tcp_local::shut_connection()
{
    socket_->shutdown();
}

bool QJN_tcp_local::has_endpoints(const IP_Addr& local, const IP_Addr& peer) const
{
    return same_endpoint(socket_->local_addr(), local) && same_endpoint(socket_->peer_addr(), peer);
}

const IP_Addr& QJN_tcp_local::peer_addr() const
{
    return socket_->peer_addr();
}
