/*
 * Runs one TLS connection that carries many channels, each tied to a local end. Incoming bytes go
 * from handle_input through input_step into in_buffer_, and the frame reader turns them into the
 * on_* handlers, which update the channel and pass data to its end. Outgoing data enters through
 * deliver, control frames through the send_* methods; both land in out_queue_ and are written at
 * once or by later output passes. Channel state, queue and buffers are shared between the server
 * thread and the channel ends under mutex_. New ends are created and readers woken only after that
 * lock is dropped, in complete_channel_opens and wake_readers.
 */
#include "qjnet/qjn_tunnel.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>
#include <mutex>

#include "esl/esl_assert.h"
#include "esl/esl_debug_group.h"
#include "esl/esl_exception.h"
#include "net/io_handle_set.h"
#include "net/ms_clock.h"
#include "net/socket_error.h"
#include "qjnet/qjn_channel_ctx.h"
#include "qjnet/qjn_clock.h"
#include "qjnet/qjn_data_frame_cutter.h"
#include "qjnet/qjn_frame_builder.h"
#include "qjnet/qjn_frame_reader.h"
#include "qjnet/qjn_net_settings.h"
#include "qjnet/qjn_server_host.h"
#include "qjnet/ssl_tcp_socket.h"
#include "xrpc/xrpc_wipe.h"

ESL_DEBUG_GROUP(qjn_tunnel)

namespace {

using Guard = std::lock_guard<ESL_Thread_Mutex>;

unsigned low_32_bits(const void* p)
{
    return static_cast<unsigned>(reinterpret_cast<uintptr_t>(p));
}

// Needs b >= 0, otherwise INT64_MAX - b would itself overflow. With a = INT64_MAX - 10 and b = 20,
// a exceeds INT64_MAX - 20 and the result stays at INT64_MAX.
ESL_INT64 saturating_add(ESL_INT64 a, ESL_INT64 b)
{
    return a > INT64_MAX - b ? INT64_MAX : a + b;
}

ESL_INT64 saturating_sub_to_zero(ESL_INT64 a, ESL_INT64 b)
{
    return a > b ? a - b : 0;
}

// A quantum of -1 means no limit. The start value must come from get_ms_clock, the clock it is
// compared with.
bool quantum_used(ESL_INT64 start, int quantum_ms)
{
    return quantum_ms != -1 && get_ms_clock() - start >= quantum_ms;
}

} // namespace

// A non-empty name marks the connecting side, which waits for no hello and so starts as
// HS_Received; the accepting side starts as HS_Awaited. The initialisers read connecting_ and
// created_time_, so the class must declare these two before the members that use them.
QJN_tunnel::QJN_tunnel(int descriptor, const char* name, int input_timeout_ms, const QJN_disconnect_callback& callback)
    : QJN_event_handle_check(T_Tunnel, descriptor, !(name && *name)),
      connecting_(name && *name),
      hello_state_(connecting_ ? HS_Received : HS_Awaited),
      out_queue_(max_frame_size),
      created_time_(QJN_Clock::now_ms()),
      last_input_time_(created_time_),
      last_output_time_(created_time_),
      input_timeout_ms_(input_timeout_ms),
      disconnect_callback_(callback),
      budget_(std::make_shared<QJN_tunnel_budget>(QJN_Net_Settings::tunnel_memory_budget()))
{
    if (connecting_)
        set_name(ESL_String(name));
    ssl_ = std::make_unique<SSL_TCP_Socket>(descriptor, !connecting_);
    // Safe: the input step reads until the TLS layer would block, or marks
    // the tunnel's input pending when its quantum ends first.
    ssl_->enable_read_ahead();
}

QJN_tunnel::~QJN_tunnel()
{
    Guard guard(mutex_);
    ESL_DEBUG_PRINT(2, "T.%d, ~QJN_tunnel\n", handle_id());
    // A tunnel released without a shutdown must still free its ends of the
    // channels before the contexts go.
    hello_state_ = HS_Closed;
    // remove_channel erases from channels_, which would invalidate the iterator of a loop over the
    // map, so the ids are copied first.
    std::vector<ESL_UINT32> ids;
    for (auto& entry : channels_)
        ids.push_back(entry.first);
    for (ESL_UINT32 id : ids)
        remove_channel(id);
    // Each entry carries the reference that note_delivered took. Ends still listed here were not
    // woken by wake_readers, so the reference is given back without a wake-up.
    for (QJN_delivery_handle* end : ends_to_wake_)
        end->cast_QJN_handle()->release();
    ends_to_wake_.clear();
    if (disconnect_callback_)
        QJN_disconnect_notify_thread::notify(disconnect_callback_, handle_id());
    channels_.clear();
    // The socket may go only after the channels: removing an open one queues a close frame, and
    // that can write through ssl_.
    ssl_.reset();
    // Bytes of sensitive channels that were never written are still in the queue, so it is told to
    // wipe itself.
    if (sensitive_output_ > 0)
        out_queue_.wipe_when_done();
}

// ---- delivery operations (channel ends) -------------------------------------

void QJN_tunnel::hold_input()
{
    // Channel ends are held and released by the tunnel, not the other way round, so a call here is
    // a programming error.
    ESL_ASSERT(0);
}

void QJN_tunnel::unhold_input()
{
    ESL_ASSERT(0);
}

// Returns how many bytes were taken, which may be fewer than offered, or a negative errno. Zero
// means the channel is unknown, not open, or out of peer window; on_window_adjust later calls the
// end's unhold_input so that it can try again. With 5000 bytes offered and a peer window of 3000,
// 3000 are sent and returned and the window drops to 0.
int QJN_tunnel::deliver(int channel_id, const void* data, size_t length)
{
    Guard guard(mutex_);
    QJN_channel_ctx* ctx = find_channel(static_cast<ESL_UINT32>(channel_id));
    if (!ctx || ctx->state_ != QJN_channel_ctx::CS_Open)
        return 0;
    ESL_DEBUG_PRINT(3, "T.%d, deliver(%d, 0x%x, %u, RemoteW:%d)\n", handle_id(), channel_id, low_32_bits(data),
                    static_cast<unsigned>(length), static_cast<int>(std::min<ESL_INT64>(ctx->peer_window_, INT_MAX)));
    // The length is capped at INT_MAX because the count is returned as an int.
    ESL_INT64 n = std::min<ESL_INT64>({static_cast<ESL_INT64>(std::min<size_t>(length, INT_MAX)), ctx->peer_window_});
    if (n <= 0)
        return 0;
    int result = send_data(ctx, static_cast<const char*>(data), static_cast<size_t>(n));
    if (result < 0)
    {
        ESL_DEBUG_PRINT(2, "T.%d, deliver() - Error (%d) %s\n", handle_id(), result, std::strerror(-result));
        return result;
    }
    ctx->peer_window_ -= n;
    ESL_DEBUG_PRINT(3, "T.%d, deliver() result %d bytes, RW:%d\n", handle_id(), static_cast<int>(n),
                    static_cast<int>(std::min<ESL_INT64>(ctx->peer_window_, INT_MAX)));
    return static_cast<int>(n);
}

// The frames of one delivery are queued first and then written together, so
// a window's worth of data costs a few TLS records instead of one per frame.
int QJN_tunnel::send_data(QJN_channel_ctx* ctx, const char* data, size_t length)
{
    const bool queue_was_empty = begin_output_batch();
    const bool sensitive = ctx->sensitive_.load(std::memory_order_relaxed);
    int result =
        QJN_data_frame_cutter::send(*this, ctx->peer_id_, data, length, ctx->peer_max_packet_size_, sensitive);
    // Counts the bytes from the front of the queue that must be wiped once written. The new frames
    // sit at the end, so the whole queue now counts, including plain frames ahead of them. It has
    // to be set before the batch ends, since that may already write and consume the queue.
    if (sensitive)
        sensitive_output_ = out_queue_.size();
    // Frames queued before a refused one still go out.
    const int written = end_output_batch(queue_was_empty);
    if (written < 0 && result >= 0)
        result = written;
    return result;
}

// Batches nest: while output_batches_ is above zero, send_frame only queues. The caller must hand
// the returned flag to the matching end_output_batch.
bool QJN_tunnel::begin_output_batch()
{
    ++output_batches_;
    return out_queue_.size() == 0;
}

// Only the outermost batch writes. When a channel end sends from inside input_step's batch, the
// inner call brings the count from 2 to 1 and returns 0, and the outer one writes everything
// together. If the queue was not empty at the start, earlier output is still waiting its turn and
// the new frames follow it in a later pass.
int QJN_tunnel::end_output_batch(bool queue_was_empty)
{
    --output_batches_;
    if (output_batches_ > 0 || !queue_was_empty || out_queue_.size() == 0)
        return 0;
    return write_directly();
}

// Called when a local end has consumed received bytes. local_window_ is the window size less what
// was consumed but not yet granted back; arriving data does not lower it.
void QJN_tunnel::window_adjust(int channel_id, ESL_UINT32 bytes_consumed)
{
    Guard guard(mutex_);
    QJN_channel_ctx* ctx = find_channel(static_cast<ESL_UINT32>(channel_id));
    if (!ctx)
        return;
    ctx->local_window_ = saturating_sub_to_zero(ctx->local_window_, bytes_consumed);
    release_unconsumed(ctx, bytes_consumed);
    ESL_DEBUG_PRINT(3, "T.%d, window 0x%x -%u (LW:%d)\n", handle_id(), ctx->local_id_, bytes_consumed,
                    static_cast<int>(ctx->local_window_));
    // Granting only below two thirds saves a frame per small read. With a window of 300, consuming
    // 50 leaves 250 and sends nothing; consuming 60 more leaves 190, which is under 200, so 110 is
    // granted and the count returns to 300.
    if (ctx->local_window_ >= ctx->window_size_ * 2 / 3)
        return;
    // Only an open channel has a peer to grant window to.
    if (ctx->state_ != QJN_channel_ctx::CS_Open)
        return;
    ESL_UINT32 grant = static_cast<ESL_UINT32>(ctx->window_size_ - ctx->local_window_);
    send_window_adjust(ctx, grant);
    ctx->local_window_ = ctx->window_size_;
}

// Cuts the channel from its local end but keeps the context in channels_ as CS_Closing. It goes
// when the peer's close arrives, or at once if remove_channel is the caller.
void QJN_tunnel::unlink(int channel_id)
{
    Guard guard(mutex_);
    ESL_DEBUG_PRINT(4, "T.%d, unlink channel %d\n", handle_id(), channel_id);
    QJN_channel_ctx* ctx = find_channel(static_cast<ESL_UINT32>(channel_id));
    if (!ctx)
        return;
    ctx->local_ = nullptr;
    // A channel that is still opening has no peer id to address, so no close is sent here. If the
    // peer confirms it later, on_channel_open_confirm finds CS_Closing and sends the close then.
    if (ctx->state_ == QJN_channel_ctx::CS_Open && ctx->peer_id_ != QJN_channel_ctx::no_peer_id)
        send_channel_close(ctx->peer_id_);
    ctx->state_ = QJN_channel_ctx::CS_Closing;
}

// ---- channel operations -------------------------------------------------------

ESL_UINT32 QJN_tunnel::next_channel_id()
{
    // Ids still in the map are skipped, so a new channel cannot take the key of a live one. The id
    // is not reserved until the caller stores the context under it, so both must happen under one
    // hold of the mutex.
    do
        ++last_channel_id_;
    while (channels_.count(last_channel_id_));
    return last_channel_id_;
}

// Sends the open request and returns while the channel is still opening; the tunnel keeps
// ownership of the context. The mutex is held throughout, so the peer's answer cannot be handled
// before the context is in the map and attach has run. If the request cannot be sent, Socket_Error
// is thrown and nothing is registered.
QJN_channel_ctx* QJN_tunnel::new_channel(QJN_out_buffering_rule rule, const ESL_String& addressee,
                                         const std::function<void(QJN_channel_ctx*)>& attach)
{
    Guard guard(mutex_);
    auto ctx = std::make_unique<QJN_channel_ctx>(this, next_channel_id(), rule, addressee);
    int result = send_channel_open(ctx.get());
    if (result < 0)
        throw Socket_Error(-result, "new_channel.%s, %s", addressee.c_str(), std::strerror(-result));
    QJN_channel_ctx* raw = ctx.get();
    channels_[raw->local_id_] = std::move(ctx);
    if (attach)
        attach(raw);
    return raw;
}

// Many callers already hold mutex_ when they come here, so it must be a recursive mutex. The
// returned pointer is good only until remove_channel erases the entry.
QJN_channel_ctx* QJN_tunnel::find_channel(ESL_UINT32 local_id)
{
    Guard guard(mutex_);
    auto it = channels_.find(local_id);
    return it == channels_.end() ? nullptr : it->second.get();
}

IP_Addr QJN_tunnel::peer_endpoint()
{
    Guard guard(mutex_);
    return ssl_ ? ssl_->peer_addr() : IP_Addr();
}

int QJN_tunnel::send_hello_packet(const char* hop_name)
{
    Guard guard(mutex_);
    ESL_DEBUG_PRINT(2, "T.%d, send_hello_packet, name:%s\n", handle_id(), hop_name);
    char frame[MAX_TUNNEL_PACKET_SIZE];
    return send_frame(frame, QJN_frame_builder::hello(frame, hop_name));
}

// Handles the frames already in in_buffer_ without reading the socket, such as those input_step
// leaves there when the first data arrives. Waking readers and creating ends must wait until the
// guard's block has ended.
int QJN_tunnel::process_buffered_input()
{
    int result;
    {
        Guard guard(mutex_);
        result = process_incoming();
    }
    wake_readers();
    complete_channel_opens();
    return result;
}

bool QJN_tunnel::first_data()
{
    Guard guard(mutex_);
    return first_data_;
}

bool QJN_tunnel::input_pending()
{
    Guard guard(mutex_);
    // A closed tunnel reports nothing pending even if the flag is still set, since
    // process_incoming would refuse the bytes anyway.
    return input_pending_ && hello_state_ != HS_Closed;
}

int QJN_tunnel::hello_state()
{
    Guard guard(mutex_);
    return hello_state_;
}

bool QJN_tunnel::awaiting_hello()
{
    Guard guard(mutex_);
    return !connecting_ && hello_state_ == HS_Awaited;
}

bool QJN_tunnel::handshake_overdue(int deadline_ms)
{
    Guard guard(mutex_);
    return !connecting_ && hello_state_ == HS_Awaited && QJN_Clock::now_ms() > created_time_ + deadline_ms;
}

ESL_String QJN_tunnel::tunnel_name()
{
    Guard guard(mutex_);
    return name();
}

ESL_INT64 QJN_tunnel::last_input_time()
{
    Guard guard(mutex_);
    return last_input_time_;
}

ESL_INT64 QJN_tunnel::last_output_time()
{
    Guard guard(mutex_);
    return last_output_time_;
}

void QJN_tunnel::touch_output()
{
    // Only re-arms the notice: write_directly has already stored the output time, and its next
    // call may post a new touch.
    Guard guard(mutex_);
    touch_posted_ = false;
}

// ---- handle operations (server thread) ----------------------------------------

void QJN_tunnel::shutdown()
{
    Guard guard(mutex_);
    // Set before the channels go, so that process_incoming refuses further frames and a channel
    // open still being completed is dropped by complete_channel_open.
    hello_state_ = HS_Closed;
    ESL_DEBUG_PRINT(2, "QJN_tunnel::close\n");
    std::vector<ESL_UINT32> ids;
    for (auto& entry : channels_)
        ids.push_back(entry.first);
    for (ESL_UINT32 id : ids)
        remove_channel(id);
}

bool QJN_tunnel::is_alive()
{
    Guard guard(mutex_);
    return hello_state_ != HS_Closed;
}

void QJN_tunnel::activate()
{
    Guard guard(mutex_);
    // Only the connecting side speaks first; the accepting side waits for the hello, and
    // handshake_overdue measures that wait.
    if (!connecting_)
    {
        IP_Addr peer = ssl_->peer_addr();
        ESL_DEBUG_PRINT(2, "T.%d, accepted. Peer:%pe\n", handle_id(), &peer);
        return;
    }
    QJN_server_host* srv_ = server();
    ESL_ASSERT(srv_);
    send_hello_packet(srv_->own_hop().c_str());
}

int QJN_tunnel::handle_connected()
{
    Guard guard(mutex_);
    ssl_->peer_name();
    IP_Addr peer = ssl_->peer_addr();
    ESL_DEBUG_PRINT(2, "T.%d, connected. Peer:%pe\n", handle_id(), &peer);
    return 0;
}

// The steps below take the tunnel's mutex for each read or write, not for
// the whole quantum, so that channel ends can send and return window while
// the server thread works through a long input or output.
int QJN_tunnel::handle_input(int& watch_mask, int quantum_ms)
{
    (void)watch_mask;
    int result = input_with_pending_write(quantum_ms);
    complete_channel_opens();
    return result;
}

bool QJN_tunnel::read_wants_write()
{
    Guard guard(mutex_);
    return ssl_->read_wants_write();
}

bool QJN_tunnel::write_wants_read()
{
    Guard guard(mutex_);
    return ssl_->write_wants_read();
}

int QJN_tunnel::input_with_pending_write(int quantum_ms)
{
    // TLS can need incoming bytes before it can go on writing. The readable socket may be just
    // what a stalled write waits for, so that write is retried before anything is read.
    if (write_wants_read())
    {
        int result = output_step(quantum_ms);
        if (result < 0 && result != -EAGAIN)
            return result;
        if (result == 0)
            stop_output_watch();
        else
        {
            // The write no longer waits for input but data is left, so from now on the socket's
            // writability has to drive it. The 1 returned below means the tunnel stays up.
            if (!write_wants_read())
                request_output_watch();
            return 1;
        }
    }
    int result = input_step(quantum_ms);
    if (result == -EAGAIN)
    {
        // The reverse case: the read cannot go on until TLS has written. The output watch brings
        // control to handle_output, which then runs the input step.
        if (read_wants_write())
            request_output_watch();
        return 1;
    }
    // A read result of 0 means the peer ended the connection, and it is turned into an error so
    // that it does not look like success.
    return result == 0 ? -ENOTCONN : result;
}

int QJN_tunnel::handle_output(int& watch_mask, int quantum_ms)
{
    (void)watch_mask;
    int result;
    // Here writability was requested on behalf of a blocked read, so the input step runs instead
    // of the output step, with results mapped as in input_with_pending_write.
    if (read_wants_write())
    {
        result = input_step(quantum_ms);
        if (result == -EAGAIN)
            result = 1;
        else if (result == 0)
            result = -ENOTCONN;
    }
    else
    {
        result = output_step(quantum_ms);
        if (result == 0)
            stop_output_watch();
        else if (result == -EAGAIN)
            result = 1;
    }
    complete_channel_opens();
    return result;
}

// A timeout of -1 turns the check off. With last input at 10000 and a timeout of 5000, the tunnel
// is still good at 15000 and times out at 15001.
int QJN_tunnel::check_in(bool& timed_out)
{
    Guard guard(mutex_);
    ESL_DEBUG_PRINT(4, "T.%d, check_in()\n", handle_id());
    timed_out = false;
    if (input_timeout_ms_ == -1)
    {
        ESL_DEBUG_PRINT(4, "check_in() skipped\n");
        return 0;
    }
    if (QJN_Clock::now_ms() <= last_input_time_ + input_timeout_ms_)
        return 0;
    ESL_DEBUG_PRINT(1, "T.%d, check_in(), connection timeout\n", handle_id());
    timed_out = true;
    return -ENOTCONN;
}

int QJN_tunnel::check_out(bool& due)
{
    Guard guard(mutex_);
    ESL_DEBUG_PRINT(4, "T.%d, check_out()\n", handle_id());
    due = QJN_Clock::now_ms() > last_output_time_ + heartbeat_interval_ms;
    // due is reported even when no heartbeat goes out: before the first data has arrived, nothing
    // is sent.
    if (!due || !first_data_)
        return 0;
    ESL_DEBUG_PRINT(3, "T.%d, send_hb_prob\n", handle_id());
    int result = send_heartbeat();
    return result < 0 ? result : 0;
}

// ---- input and output steps ----------------------------------------------------

int QJN_tunnel::input_step(int quantum_ms)
{
    ESL_DEBUG_PRINT(4, "T.%d, __handle_input()\n", handle_id());
    // Quantum times use get_ms_clock, while the stored input and output times use QJN_Clock;
    // values of the two must not be compared.
    const ESL_INT64 start = get_ms_clock();
    bool read_any = false;
    int result = 0;
    {
        Guard guard(mutex_);
        // Cleared up front and set again only if this pass stops with input known to be left over.
        input_pending_ = false;
    }
    for (bool more = true; more;)
    {
        Guard guard(mutex_);
        ESL_ASSERT(MAX_TUNNEL_PACKET_SIZE >= in_size_);
        // in_size_ bytes of an unfinished frame may be waiting from the last read, so new bytes
        // are appended behind them.
        int n = ssl_->read(in_buffer_ + in_size_, MAX_TUNNEL_PACKET_SIZE - in_size_);
        if (n <= 0)
        {
            // With nothing read there is no input time to record and no reader to wake, so the
            // result goes straight back. After an earlier successful read the loop is only left,
            // so that the steps below still run before the error or -EAGAIN is returned.
            if (!read_any)
                return n;
            result = n;
            break;
        }
        read_any = true;
        in_size_ += static_cast<size_t>(n);
        if (!first_data_)
        {
            // The handshake is over: the frames wait for the server that keeps the tunnel.
            first_data_ = true;
            input_pending_ = true;
            result = -EAGAIN;
            break;
        }
        // What the frames make this side send (window returned to a sender,
        // the data it then lets go) leaves together after them; a failed
        // write has shut the socket down, which the next read reports.
        const bool queue_was_empty = begin_output_batch();
        result = process_incoming();
        end_output_batch(queue_was_empty);
        if (result < 0)
            break;
        if (quantum_used(start, quantum_ms))
        {
            // What the TLS layer already decrypted is read on the next pass.
            input_pending_ = true;
            result = n;
            more = false;
        }
        else if (!ssl_->has_pending_input())
        {
            // Nothing is left inside the TLS layer: the socket's next
            // readiness brings the rest, so a read that could only block is
            // one system call per pass saved.
            result = n;
            more = false;
        }
    }
    {
        Guard guard(mutex_);
        last_input_time_ = QJN_Clock::now_ms();
        note_input();
    }
    wake_readers();
    return result;
}

// The caller must hold mutex_, as the handlers called by the reader change channel state. The
// reader lowers in_size_ to the bytes of an incomplete frame it leaves at the front.
int QJN_tunnel::process_incoming()
{
    if (hello_state_ == HS_Closed)
        return -ENOTCONN;
    QJN_frame_reader reader(handle_id());
    // Reset for each pass; on_channel_data sets it when a payload belongs to a sensitive channel.
    sensitive_input_ = false;
    const int result = reader.process_incoming(in_buffer_, in_size_, *this);
    // The frames were read in place and what is left moved to the front: the
    // rest of the buffer holds stale copies, also of earlier partial frames.
    if (sensitive_input_)
        xrpc_wipe(in_buffer_ + in_size_, sizeof in_buffer_ - in_size_);
    return result;
}

// Returns 0 once the queue has been emptied and the channel ends were told to go on, -EAGAIN while
// data is left, or another negative errno on failure. The mutex is taken anew for each write.
int QJN_tunnel::output_step(int quantum_ms)
{
    ESL_DEBUG_PRINT(4, "T.%d, __handle_output()\n", handle_id());
    const ESL_INT64 start = get_ms_clock();
    bool wrote = false;
    bool interrupted = false;
    int result = 0;
    for (;;)
    {
        Guard guard(mutex_);
        if (out_queue_.size() == 0)
            break;
        int n = write_queue_once();
        if (n <= 0)
        {
            result = n == 0 ? -EAGAIN : n;
            break;
        }
        wrote = true;
        // The quantum is checked after a write, so even a quantum of 0 makes some progress in each
        // pass.
        if (out_queue_.size() > 0 && quantum_used(start, quantum_ms))
        {
            interrupted = true;
            break;
        }
    }
    Guard guard(mutex_);
    if (wrote)
    {
        last_output_time_ = QJN_Clock::now_ms();
        note_output();
    }
    if (result < 0 && result != -EAGAIN)
        return result;
    // The lock was free between the loop and here, so a channel end may have queued more; the size
    // is read again instead of trusting how the loop ended.
    if (out_queue_.size() > 0)
    {
        if (interrupted)
            ESL_DEBUG_PRINT(1, "T.%d, out_stream is interrupted by timeout\n", handle_id());
        return -EAGAIN;
    }
    ESL_DEBUG_PRINT(3, "T.%d, out_stream is empty ->allow outbound\n", handle_id());
    allow_outbound();
    return 0;
}

// A retried TLS write must offer at least the bytes it offered before: the
// queue only grows at its end, so the coalesced front never shrinks.
int QJN_tunnel::write_queue_once()
{
    // peek yields only the first contiguous piece of the queue, and run is its length. Returns 0
    // for an empty queue, otherwise the result of the TLS write.
    size_t run = 0;
    const char* first = out_queue_.peek(run);
    if (run == 0)
        return 0;
    // Small pieces are gathered into write_buffer_ so that several frames share one TLS write. A
    // piece that is already large enough, or is all there is, is written in place without the
    // copy.
    if (run < out_queue_.size() && run < coalesced_write_size)
    {
        run = out_queue_.copy_front(write_buffer_, coalesced_write_size);
        first = write_buffer_;
    }
    int n = ssl_->write(first, run);
    // A retry copies the queue's front again, so the copy can go at once.
    if (first == write_buffer_)
        xrpc_wipe(write_buffer_, std::min(run, sensitive_output_));
    if (n > 0)
        consume_output(static_cast<size_t>(n));
    return n;
}

// Wipes the sensitive prefix and simply drops the rest. With 150 sensitive bytes in a queue of
// 180, writing 120 wipes 120 and leaves 30 to wipe; writing the last 60 wipes 30, drops 30 and
// brings the count to 0.
void QJN_tunnel::consume_output(size_t written)
{
    const size_t wiped = std::min(written, sensitive_output_);
    out_queue_.consume_wiping(wiped);
    out_queue_.consume(written - wiped);
    sensitive_output_ -= wiped;
}

void QJN_tunnel::allow_outbound()
{
    ESL_DEBUG_PRINT(4, "T.%d, allow_outbound\n", handle_id());
    // An end may open or close channels while it flushes: walk a copy of the ids.
    std::vector<ESL_UINT32> ids;
    for (auto& entry : channels_)
        if (entry.second->local_)
            ids.push_back(entry.first);
    for (ESL_UINT32 id : ids)
    {
        // Looked up again for each id, because an earlier end's flush may have removed this
        // channel or unlinked its end.
        QJN_channel_ctx* ctx = find_channel(id);
        if (ctx && ctx->local_)
            ctx->local_->unhold_input();
    }
}

void QJN_tunnel::note_input()
{
    // A tunnel that has no server yet has nobody to tell, so this and the next three helpers do
    // nothing.
    if (QJN_server_host* srv = server())
        srv->note_input(this);
}

void QJN_tunnel::note_output()
{
    if (QJN_server_host* srv = server())
        srv->note_output(this);
}

void QJN_tunnel::request_output_watch()
{
    if (QJN_server_host* srv = server())
        srv->add_event(socket(), IO_Handle_Set::IO_OUTPUT);
}

void QJN_tunnel::stop_output_watch()
{
    if (QJN_server_host* srv = server())
        srv->remove_event(socket(), IO_Handle_Set::IO_OUTPUT);
}

// ---- sending -------------------------------------------------------------------

int QJN_tunnel::send_frame(const char* frame, size_t length)
{
    Guard guard(mutex_);
    // Tells a clean refusal from a partial one: if the size is unchanged after a failed write,
    // only this frame is lost and the tunnel can go on.
    const size_t queued_before = out_queue_.size();
    if (out_queue_.write(frame, length) < 0)
    {
        if (out_queue_.size() != queued_before)
        {
            // A partial frame would corrupt the stream: the tunnel cannot go on.
            shutdown_socket(-ENOMEM);
        }
        return -ENOMEM;
    }
    ESL_DEBUG_PRINT(4, "T.%d, send %u\n", handle_id(), static_cast<unsigned>(length));
    // Older bytes must leave first, and a batch is written when it ends, so the frame just stays
    // queued. The full length returned therefore means accepted, not sent.
    if (output_batches_ > 0 || queued_before > 0)
        return static_cast<int>(length);
    const int result = write_directly();
    return result < 0 ? result : static_cast<int>(length);
}

int QJN_tunnel::write_directly()
{
    // Frames sent before the connection is up, such as an early hello, stay queued, and this is
    // not an error.
    if (!connected())
        return 0;
    int result = 0;
    bool wrote = false;
    while (out_queue_.size() > 0 && (result = write_queue_once()) > 0)
        wrote = true;
    if (result < 0 && result != -EAGAIN)
    {
        shutdown_socket(result);
        return result;
    }
    if (wrote)
        last_output_time_ = QJN_Clock::now_ms();
    if (server())
    {
        // If TLS waits for input, watching for writability would not help; handle_input resumes
        // the write when bytes arrive.
        if (out_queue_.size() > 0 && !ssl_->write_wants_read())
            request_output_watch();
        // One touch is outstanding at a time: until touch_output clears the flag, further writes
        // only update the output time and do not bother the server again.
        if (!touch_posted_)
        {
            touch_posted_ = true;
            server()->touch(handle_id());
        }
    }
    return 0;
}

void QJN_tunnel::shutdown_socket(int error)
{
    // error is a negative errno, used only for the log. Channels and hello_state_ are left as they
    // are.
    ESL_DEBUG_PRINT(2, "T.%d, send, shutdown because of '%s' (%d)\n", handle_id(), std::strerror(-error), error);
    ssl_->shutdown();
}

int QJN_tunnel::send_channel_open(QJN_channel_ctx* ctx)
{
    ESL_DEBUG_PRINT(2, "T.%d, send_channel_open, l:%d, '%s'\n", handle_id(), ctx->local_id_, ctx->addressee_.c_str());
    char frame[MAX_TUNNEL_PACKET_SIZE];
    size_t length = 0;
    try
    {
        length = QJN_frame_builder::channel_open(frame, ctx->local_id_, static_cast<ESL_UINT32>(ctx->local_window_),
                                                 ctx->addressee_.c_str());
    }
    catch (const ESL_Exception& e)
    {
        // An addressee too long for one frame.
        ESL_DEBUG_PRINT(0, "T.%d, send_channel_open, %s\n", handle_id(), e.message());
        return -EMSGSIZE;
    }
    return send_frame(frame, length);
}

int QJN_tunnel::send_channel_open_confirm(QJN_channel_ctx* ctx)
{
    ESL_DEBUG_PRINT(2, "T.%d, send_channel_open_confirm, l:%d, r:%d\n", handle_id(), ctx->local_id_, ctx->peer_id_);
    char frame[MAX_TUNNEL_PACKET_SIZE];
    return send_frame(frame, QJN_frame_builder::channel_open_confirm(frame, ctx->peer_id_, ctx->local_id_,
                                                                     static_cast<ESL_UINT32>(ctx->local_window_)));
}

int QJN_tunnel::send_channel_open_failure(ESL_UINT32 recipient, const char* description, eTL_Reason_Code reason)
{
    char frame[MAX_TUNNEL_PACKET_SIZE];
    return send_frame(frame, QJN_frame_builder::channel_open_failure(frame, recipient, reason, description));
}

int QJN_tunnel::send_window_adjust(QJN_channel_ctx* ctx, ESL_UINT32 bytes)
{
    ESL_DEBUG_PRINT(3, "T.%d, send_window_adjust 0x%x %u\n", handle_id(), ctx->local_id_, bytes);
    char frame[MAX_TUNNEL_PACKET_SIZE];
    return send_frame(frame, QJN_frame_builder::window_adjust(frame, ctx->peer_id_, bytes));
}

int QJN_tunnel::send_channel_close(ESL_UINT32 recipient)
{
    char frame[MAX_TUNNEL_PACKET_SIZE];
    return send_frame(frame, QJN_frame_builder::channel_close(frame, recipient));
}

int QJN_tunnel::send_heartbeat()
{
    char frame[MAX_TUNNEL_PACKET_SIZE];
    return send_frame(frame, QJN_frame_builder::heartbeat(frame));
}

// ---- channel removal -------------------------------------------------------------

void QJN_tunnel::remove_channel(ESL_UINT32 local_id)
{
    // The order matters: the end is told while local_ is still set, unlink then clears it and
    // sends a close if the channel was open, the bytes still held go back to the budget, and erase
    // frees the context. A caller must not touch its ctx pointer afterwards.
    QJN_channel_ctx* ctx = find_channel(local_id);
    if (!ctx)
        return;
    if (QJN_delivery_handle* local = ctx->local_)
        local->channel_removed(static_cast<int>(local_id));
    unlink(static_cast<int>(local_id));
    release_unconsumed(ctx, ctx->unconsumed_);
    channels_.erase(local_id);
}

void QJN_tunnel::release_unconsumed(QJN_channel_ctx* ctx, ESL_INT64 bytes)
{
    // Capped so that no byte is refunded twice: with 100 bytes held and 130 reported as consumed,
    // 100 go back to the budget.
    const ESL_INT64 released = std::min(bytes, ctx->unconsumed_);
    ctx->unconsumed_ -= released;
    budget_->refund(static_cast<size_t>(released));
}

// ---- frame handlers ------------------------------------------------------------

bool QJN_tunnel::hello_received() const
{
    // True from the start on the connecting side, and also once the tunnel is closed.
    return hello_state_ != HS_Awaited;
}

int QJN_tunnel::on_global_request(const t_msg_global_request& msg)
{
    if (msg.request_type == TL_GREQUEST_HELLO)
    {
        set_name(ESL_String(msg.my_hop ? msg.my_hop : ""));
        hello_state_ = HS_Received;
        ESL_DEBUG_PRINT(2, "T.%d, HELLO '%s'\n", handle_id(), name().c_str());
    }
    else
        ESL_DEBUG_PRINT(2, "T.%d, HB\n", handle_id());
    return 0;
}

int QJN_tunnel::on_channel_open(const t_msg_channel_open& msg)
{
    const char* addressee = msg.channel_addressee ? msg.channel_addressee : "";
    ESL_DEBUG_PRINT(2, "T.%d, process_msg_channel_open, '%s', r:%d\n", handle_id(), addressee, msg.sender_channel);
    // A refused open is answered with a failure frame and still returns 0, because only this
    // channel is affected and the tunnel goes on.
    if (!QJN_data_frame_cutter::usable_max_packet_size(msg.max_packet_size))
    {
        ESL_DEBUG_PRINT(1, "T.%d, channel open refused, max packet size %u leaves no payload room\n", handle_id(),
                        static_cast<unsigned>(msg.max_packet_size));
        send_channel_open_failure(msg.sender_channel, "failed to create local connection");
        return 0;
    }
    if (channels_.size() >= QJN_Net_Settings::max_channels_per_tunnel())
    {
        // Each channel costs memory on this side: a peer may not open them without end.
        ESL_DEBUG_PRINT(1, "T.%d, channel open refused, %u channels are open\n", handle_id(),
                        static_cast<unsigned>(channels_.size()));
        send_channel_open_failure(msg.sender_channel, "too many channels", TL_RC_OPEN_RESOURCE_SHORTAGE);
        return 0;
    }
    auto ctx = std::make_unique<QJN_channel_ctx>(this, next_channel_id(), QJN_OBR_BUFFER, ESL_String(addressee));
    ctx->peer_id_ = msg.sender_channel;
    ctx->peer_window_ = msg.initial_window_size;
    ctx->peer_max_packet_size_ = msg.max_packet_size;
    ESL_UINT32 id = ctx->local_id_;
    channels_[id] = std::move(ctx);
    // This runs under the mutex, where the local end must not be created, so the id is queued and
    // the channel stays in CS_Opening until complete_channel_opens gets to it.
    opens_to_complete_.push_back(id);
    return 0;
}

// Must be called without holding the mutex. Each round takes the oldest id under the lock, creates
// the end without it, and lets complete_channel_open take the lock again to finish. Ids whose
// channel has gone or is no longer opening are skipped.
void QJN_tunnel::complete_channel_opens()
{
    for (;;)
    {
        ESL_UINT32 id;
        ESL_String addressee;
        QJN_channel_ctx* ctx;
        QJN_server_host* srv;
        {
            Guard guard(mutex_);
            if (opens_to_complete_.empty())
                return;
            id = opens_to_complete_.front();
            opens_to_complete_.erase(opens_to_complete_.begin());
            ctx = find_channel(id);
            if (!ctx || ctx->state_ != QJN_channel_ctx::CS_Opening)
                continue;
            addressee = ctx->addressee_;
            srv = server();
        }
        QJN_delivery_handle* local = nullptr;
        try
        {
            // Outside the tunnel's lock: the new end may go to the RPC server.
            if (srv)
                local = srv->new_QJN_local_req(addressee, ctx);
        }
        catch (const ESL_Exception& e)
        {
            ESL_DEBUG_PRINT(0, "T.%d, Failed to create channel ctx\n", handle_id());
        }
        // local is null here if there is no server, none was made or creation threw; the peer then
        // gets a failure frame.
        complete_channel_open(id, local);
    }
}

void QJN_tunnel::complete_channel_open(ESL_UINT32 local_id, QJN_delivery_handle* local)
{
    Guard guard(mutex_);
    QJN_channel_ctx* ctx = find_channel(local_id);
    if (!ctx || ctx->state_ != QJN_channel_ctx::CS_Opening || hello_state_ == HS_Closed)
    {
        // The peer or the tunnel closed the channel meanwhile.
        if (local)
            local->unlink(static_cast<int>(local_id));
        return;
    }
    if (!local)
    {
        // The channel is still in CS_Opening, so remove_channel sends no close and this frame is
        // the peer's only answer.
        send_channel_open_failure(ctx->peer_id_, "failed to create local connection");
        remove_channel(local_id);
        return;
    }
    // The end and the open state must be in place before unhold_input, since deliver takes nothing
    // on a channel that is not open. The confirm is queued before that call too, so the peer
    // learns the channel's id before its first data.
    ctx->local_ = local;
    ctx->state_ = QJN_channel_ctx::CS_Open;
    if (send_channel_open_confirm(ctx) < 0)
        remove_channel(local_id);
    else
        local->unhold_input();
}

int QJN_tunnel::on_channel_open_confirm(const t_msg_channel_open_confirm& msg)
{
    ESL_DEBUG_PRINT(2, "T.%d, process_msg_open_channel_confirm, l:%d, r:%d\n", handle_id(), msg.recipient_channel,
                    msg.sender_channel);
    QJN_channel_ctx* ctx = find_channel(msg.recipient_channel);
    if (!ctx)
    {
        ESL_DEBUG_PRINT(1, "T.%d, Invalid Open Channel Confirm received for non-existing channel %d\n", handle_id(),
                        msg.recipient_channel);
        // Lets the peer drop its half: on_channel_open_failure there removes the channel it had
        // just confirmed.
        send_channel_open_failure(msg.sender_channel, "unknown channel confirmed");
        return 0;
    }
    switch (ctx->state_)
    {
    case QJN_channel_ctx::CS_Opening:
        ctx->peer_id_ = msg.sender_channel;
        ctx->peer_window_ = msg.initial_window_size;
        ctx->peer_max_packet_size_ = msg.max_packet_size;
        // Peer id and open state are stored before the packet size is checked, because unlink
        // sends a close only for an open channel with a known peer. Otherwise the peer would keep
        // its half.
        ctx->state_ = QJN_channel_ctx::CS_Open;
        if (!QJN_data_frame_cutter::usable_max_packet_size(msg.max_packet_size))
        {
            ESL_DEBUG_PRINT(1, "T.%d, channel %d closed, max packet size %u leaves no payload room\n", handle_id(),
                            ctx->local_id_, static_cast<unsigned>(msg.max_packet_size));
            remove_channel(ctx->local_id_);
            return 0;
        }
        ESL_ASSERT(ctx->local_);
        ctx->local_->unhold_input();
        break;
    case QJN_channel_ctx::CS_Closing:
        send_channel_close(msg.sender_channel);
        break;
    // A repeated confirm for an open channel is ignored, so it cannot reset the window or the peer
    // id.
    default:
        break;
    }
    return 0;
}

int QJN_tunnel::on_channel_open_failure(const t_msg_channel_open_failure& msg)
{
    const char* description = msg.description ? msg.description : "";
    QJN_channel_ctx* ctx = find_channel(msg.recipient_channel);
    if (!ctx)
    {
        ESL_DEBUG_PRINT(1, "T.%d, process_msg_open_channel_failure, unknown channel %d, '%s'\n", handle_id(),
                        msg.recipient_channel, description);
        return 0;
    }
    ESL_DEBUG_PRINT(2, "T.%d, process_msg_open_channel_failure, l:%d, '%s'\n", handle_id(), msg.recipient_channel,
                    description);
    remove_channel(msg.recipient_channel);
    return 0;
}

int QJN_tunnel::on_window_adjust(const t_msg_channel_windows_adjust& msg)
{
    QJN_channel_ctx* ctx = find_channel(msg.recipient_channel);
    if (!ctx)
    {
        ESL_DEBUG_PRINT(1, "T.%d, window adjust for invalid channel %d\n", handle_id(), msg.recipient_channel);
        return 0;
    }
    if (ctx->state_ != QJN_channel_ctx::CS_Open)
        return 0;
    ESL_INT64 before = ctx->peer_window_;
    // The peer chooses the amount, so the sum saturates instead of overflowing.
    ctx->peer_window_ = saturating_add(before, msg.bytes_to_add);
    ESL_DEBUG_PRINT(3, "T.%d, process_msg_window_adjust 0x%x %u -> %u\n", handle_id(), ctx->local_id_,
                    static_cast<unsigned>(std::min<ESL_INT64>(before, UINT32_MAX)),
                    static_cast<unsigned>(std::min<ESL_INT64>(ctx->peer_window_, UINT32_MAX)));
    ESL_ASSERT(ctx->local_);
    ctx->local_->unhold_input();
    return 0;
}

int QJN_tunnel::on_channel_data(ESL_UINT32 recipient_channel, const char* payload, size_t length)
{
    QJN_channel_ctx* ctx = find_channel(recipient_channel);
    if (!ctx)
    {
        ESL_DEBUG_PRINT(1, "T.%d, data arrived for unknown channel %d\n", handle_id(), recipient_channel);
        return 0;
    }
    if (ctx->state_ != QJN_channel_ctx::CS_Open)
    {
        ESL_DEBUG_PRINT(1, "T.%d, channel %d in state %d (local=0x%x) while data arrived\n", handle_id(),
                        recipient_channel, ctx->state_, low_32_bits(ctx->local_));
        return 0;
    }
    ESL_DEBUG_PRINT(3, "T.%d, process_msg_data ctx:0x%x, %d bytes, LocatW:%u\n", handle_id(), low_32_bits(ctx),
                    static_cast<int>(length), static_cast<unsigned>(ctx->local_window_));
    // The peer is given up to twice the window before the channel is closed. With a window of 100
    // and 150 bytes unconsumed, 60 more make 210, over 200, and the log reports 110 beyond the
    // window.
    if (ctx->unconsumed_ + static_cast<ESL_INT64>(length) > 2 * ctx->window_size_)
    {
        ESL_DEBUG_PRINT(1, "T.%d, channel %d closed, the peer sent %lld bytes beyond its window\n", handle_id(),
                        recipient_channel,
                        static_cast<long long>(ctx->unconsumed_ + static_cast<ESL_INT64>(length) - ctx->window_size_));
        remove_channel(recipient_channel);
        return 0;
    }
    // The budget is shared by the tunnel's channels. It is charged before unconsumed_ grows, so
    // after a refusal remove_channel refunds only what was really charged.
    if (!budget_->charge(length))
    {
        ESL_DEBUG_PRINT(1, "T.%d, channel %d closed, the tunnel's channels hold %llu bytes\n", handle_id(),
                        recipient_channel, static_cast<unsigned long long>(budget_->in_use()));
        remove_channel(recipient_channel);
        return 0;
    }
    // Counted before delivery, so that bytes the end consumes during the call, or a removal after
    // a failure, are refunded correctly.
    ctx->unconsumed_ += static_cast<ESL_INT64>(length);
    sensitive_input_ = sensitive_input_ || ctx->sensitive_.load(std::memory_order_relaxed);
    int result = ctx->local_->deliver_in_pass(static_cast<int>(recipient_channel), payload, length);
    if (result < 0)
    {
        ESL_DEBUG_PRINT(2, "T.%d, channel %d local delivery failed (%d) '%s'\n", handle_id(), recipient_channel, result,
                        std::strerror(-result));
        remove_channel(recipient_channel);
        return 0;
    }
    note_delivered(ctx->local_);
    return 0;
}

// Lists each end once per pass, however many frames it received, and takes a reference so that it
// outlives the unlocked gap before wake_readers.
void QJN_tunnel::note_delivered(QJN_delivery_handle* local)
{
    QJN_handle* handle = local->cast_QJN_handle();
    if (!handle || std::find(ends_to_wake_.begin(), ends_to_wake_.end(), local) != ends_to_wake_.end())
        return;
    handle->add_ref();
    ends_to_wake_.push_back(local);
}

// The list is swapped out under the lock and the ends are called without it. The reference from
// note_delivered is released only after the call, as it may be the last one.
void QJN_tunnel::wake_readers()
{
    std::vector<QJN_delivery_handle*> ends;
    {
        Guard guard(mutex_);
        ends.swap(ends_to_wake_);
    }
    for (QJN_delivery_handle* end : ends)
    {
        end->input_delivered();
        end->cast_QJN_handle()->release();
    }
}

int QJN_tunnel::on_channel_close(const t_msg_channel_close& msg)
{
    ESL_DEBUG_PRINT(2, "T.%d, process_msg_channel_close, l:%d\n", handle_id(), msg.recipient_channel);
    QJN_channel_ctx* ctx = find_channel(msg.recipient_channel);
    if (!ctx)
    {
        ESL_DEBUG_PRINT(1, "T.%d, no channel %d found to close\n", handle_id(), msg.recipient_channel);
        return 0;
    }
    // An open channel answers the peer's close with its own. A channel already closing has sent
    // one or never learned a peer id. The state changes first so that unlink, reached through
    // remove_channel, does not send a second close.
    if (ctx->state_ != QJN_channel_ctx::CS_Closing)
    {
        ctx->state_ = QJN_channel_ctx::CS_Closing;
        if (ctx->peer_id_ != QJN_channel_ctx::no_peer_id)
            send_channel_close(ctx->peer_id_);
    }
    remove_channel(msg.recipient_channel);
    return 0;
}
