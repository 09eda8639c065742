// The tunnel's output: the frame queue, its batched and direct writes, the write step, the frames sent.
#include "qjnet/tunnel/qjn_tunnel.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>

#include "esl/esl_debug_group.h"
#include "esl/esl_exception.h"
#include "net/io_handle_set.h"
#include "net/ms_clock.h"
#include "qjnet/tunnel/qjn_channel_ctx.h"
#include "qjnet/server/qjn_clock.h"
#include "qjnet/wire/qjn_data_frame_cutter.h"
#include "qjnet/wire/qjn_frame_builder.h"
#include "qjnet/server/qjn_server_host.h"
#include "qjnet/tls/ssl_tcp_socket.h"
#include "xrpc/xrpc_wipe.h"

ESL_DEBUG_GROUP(qjn_tunnel)

namespace {

using Guard = std::lock_guard<ESL_Thread_Mutex>;

// A quantum of -1 sets no limit, and one of 0 is used up at once. With start at 1000 and a quantum
// of 50 the answer turns true at 1050.
bool quantum_used(ESL_INT64 start, int quantum_ms)
{
    return quantum_ms != -1 && get_ms_clock() - start >= quantum_ms;
}

} // namespace

// ---- output batches ----------------------------------------------------------------

// The frames of one delivery are queued first and then written together, so
// a window's worth of data costs a few TLS records instead of one per frame.
int QJN_tunnel::send_data(QJN_channel_ctx* ctx, const char* data, size_t length)
{
    // While the batch is open, send_frame only queues, so the cutter's frames pile up until
    // end_output_batch writes them.
    const bool queue_was_empty = begin_output_batch();
    const bool sensitive = ctx->sensitive_.load(std::memory_order_relaxed);
    int result = QJN_data_frame_cutter::send(*this, ctx->peer_id_, data, length, ctx->peer_max_packet_size_, sensitive);
    // The mark counts from the queue's front, so it also covers plain frames queued earlier: 300
    // bytes waiting plus 1000 new ones give 1300. It has to be set before the batch ends, because
    // that write already consumes bytes and must know which to wipe.
    if (sensitive)
        sensitive_output_ = out_queue_.size();
    // Frames queued before a refused one still go out.
    const int written = end_output_batch(queue_was_empty);
    // A failure of the cutter is kept over one of the write; otherwise the caller gets the number
    // of payload bytes taken.
    if (written < 0 && result >= 0)
        result = written;
    return result;
}

// Batches nest by count. The flag returned belongs to this call and must be handed to the matching
// end_output_batch.
bool QJN_tunnel::begin_output_batch()
{
    ++output_batches_;
    return out_queue_.size() == 0;
}

// Only the end of the outermost batch writes: a send_data inside input_step's batch brings the
// count from 2 to 1 and leaves the frames queued. If bytes were waiting before the batch, the new
// frames stay behind them for the output step.
int QJN_tunnel::end_output_batch(bool queue_was_empty)
{
    --output_batches_;
    if (output_batches_ > 0 || !queue_was_empty || out_queue_.size() == 0)
        return 0;
    return write_directly();
}
// ---- output step -------------------------------------------------------------------

int QJN_tunnel::output_step(int quantum_ms)
{
    ESL_DEBUG_PRINT(4, "T.%d, __handle_output()\n", handle_id());
    const ESL_INT64 start = get_ms_clock();
    bool wrote = false;
    bool interrupted = false;
    int result = 0;
    // The mutex is taken anew for each write, so other threads get a chance to queue frames
    // between two writes.
    for (;;)
    {
        Guard guard(mutex_);
        if (out_queue_.size() == 0)
            break;
        int n = write_queue_once();
        if (n <= 0)
        {
            // The queue is known to hold bytes here, so a write that took none counts as a socket
            // that is not ready.
            result = n == 0 ? -EAGAIN : n;
            break;
        }
        wrote = true;
        // The time is checked only after a successful write that left bytes, so even a quantum of
        // 0 moves some data in each pass.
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
    // A real write error ends the step before the channel ends are let go; -EAGAIN goes on to the
    // check of what is still queued.
    if (result < 0 && result != -EAGAIN)
        return result;
    if (out_queue_.size() > 0)
    {
        if (interrupted)
            ESL_DEBUG_PRINT(1, "T.%d, out_stream is interrupted by timeout\n", handle_id());
        return -EAGAIN;
    }
    ESL_DEBUG_PRINT(3, "T.%d, out_stream is empty ->allow outbound\n", handle_id());
    // The ends may send again only once the queue has drained completely, which keeps it from
    // growing while the socket is slow.
    allow_outbound();
    return 0;
}

// A retried TLS write must offer at least the bytes it offered before: the
// queue only grows at its end, so the coalesced front never shrinks.
int QJN_tunnel::write_queue_once()
{
    size_t run = 0;
    const char* first = out_queue_.peek(run);
    if (run == 0)
        return 0;
    // A short run with more bytes behind it is joined with them in write_buffer_, so small frames
    // share one TLS write. A run that is long enough, or is the whole queue, is written in place
    // without a copy.
    if (run < out_queue_.size() && run < coalesced_write_size)
    {
        run = out_queue_.copy_front(write_buffer_, coalesced_write_size);
        first = write_buffer_;
    }
    int n = ssl_->write(first, run);
    // A retry copies the queue's front again, so the copy can go at once.
    if (first == write_buffer_)
        xrpc_wipe(write_buffer_, std::min(run, sensitive_output_));
    // Only the bytes the TLS layer took leave the queue; after 0 or an error it stays as it was
    // for the retry.
    if (n > 0)
        consume_output(static_cast<size_t>(n));
    return n;
}

// Splits the written bytes at the sensitive mark. With the mark at 300, a write of 500 wipes 300,
// drops 200 plainly and leaves the mark at 0; a write of 100 wipes all of it and leaves 200.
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
        // Each id is looked up again, because an earlier end in this walk may have removed the
        // channel or its local end.
        QJN_channel_ctx* ctx = find_channel(id);
        if (ctx && ctx->local_)
            ctx->local_->unhold_input();
    }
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
// ---- sending -----------------------------------------------------------------------

int QJN_tunnel::send_frame(const char* frame, size_t length)
{
    Guard guard(mutex_);
    // The size before the write serves twice: to detect a frame stored in part, and to tell
    // whether older bytes are still waiting.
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
    // Success here means queued, not sent. An open batch writes at its end, and older bytes must
    // go out first to keep the frames in order.
    if (output_batches_ > 0 || queued_before > 0)
        return static_cast<int>(length);
    const int result = write_directly();
    return result < 0 ? result : static_cast<int>(length);
}

// Writes until the queue is empty or the socket takes no more. Before the tunnel is connected the
// frames just stay queued, and that is no error.
int QJN_tunnel::write_directly()
{
    if (!connected())
        return 0;
    int result = 0;
    bool wrote = false;
    while (out_queue_.size() > 0 && (result = write_queue_once()) > 0)
        wrote = true;
    // A socket that would block is not a failure: the rest stays queued and 0 is returned.
    if (result < 0 && result != -EAGAIN)
    {
        shutdown_socket(result);
        return result;
    }
    if (wrote)
        last_output_time_ = QJN_Clock::now_ms();
    if (server())
    {
        // When the TLS layer must read before it can write on, a writable socket would not help,
        // so no output watch is requested.
        if (out_queue_.size() > 0 && !ssl_->write_wants_read())
            request_output_watch();
        // While the flag stays set, further direct writes post no second touch.
        if (!touch_posted_)
        {
            touch_posted_ = true;
            server()->touch(handle_id());
        }
    }
    return 0;
}

// Expects a negative errno value, since the log negates it for strerror. The error is only logged;
// queue and channels are left as they are.
void QJN_tunnel::shutdown_socket(int error)
{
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

// The peer's id addresses the frame and the local id tells the peer where to send its own.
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

// Only tells the peer; the context's window counters are not changed here.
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

// Takes the same queue as other frames, so it never splits or overtakes one.
int QJN_tunnel::send_heartbeat()
{
    char frame[MAX_TUNNEL_PACKET_SIZE];
    return send_frame(frame, QJN_frame_builder::heartbeat(frame));
}
