/*
 * Creates, drives and tears down one TLS connection that carries many channels. The server thread
 * enters through handle_input and handle_output, which run the input and output steps, swap them
 * when TLS needs the opposite direction, and then finish the channels the peer asked to open.
 * Channel ends send through deliver, bounded by the peer's window. The mutex is recursive, so a
 * method holding it may call another that takes it. Once shutdown sets HS_Closed, is_alive reports
 * false. Periodic checks detect a silent peer and send heartbeats.
 */
#include "qjnet/tunnel/qjn_tunnel.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>
#include <mutex>

#include "esl/esl_assert.h"
#include "esl/esl_debug_group.h"
#include "qjnet/tunnel/qjn_channel_ctx.h"
#include "qjnet/server/qjn_clock.h"
#include "qjnet/wire/qjn_frame_builder.h"
#include "qjnet/server/qjn_net_settings.h"
#include "qjnet/server/qjn_server_host.h"
#include "qjnet/tls/ssl_tcp_socket.h"
#include "qjnet/qjn_log_pointer.h"

ESL_DEBUG_GROUP(qjn_tunnel)

namespace {

using Guard = std::lock_guard<ESL_Thread_Mutex>;

} // namespace

// The initialisers rely on declaration order: connecting_ precedes hello_state_, and created_time_
// precedes the two times copied from it. Input silence is therefore measured from creation until
// the first input arrives.
QJN_tunnel::QJN_tunnel(int descriptor, const char* name, int input_timeout_ms, const QJN_disconnect_callback& callback)
    : QJN_event_handle_check(T_Tunnel, descriptor, !(name && *name)), connecting_(name && *name),
      hello_state_(connecting_ ? HS_Received : HS_Awaited), out_queue_(max_frame_size),
      created_time_(QJN_Clock::now_ms()), last_input_time_(created_time_), last_output_time_(created_time_),
      input_timeout_ms_(input_timeout_ms), disconnect_callback_(callback),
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
    // The ids are copied first because remove_channel erases from channels_, which would
    // invalidate the iterator of a loop over the map.
    std::vector<ESL_UINT32> ids;
    for (auto& entry : channels_)
        ids.push_back(entry.first);
    for (ESL_UINT32 id : ids)
        remove_channel(id);
    // These references are dropped after the removals above, so a noted end stays referenced while
    // channel_removed runs on it. The ends get no input_delivered call here.
    for (QJN_delivery_handle* end : ends_to_wake_)
        end->cast_QJN_handle()->release();
    ends_to_wake_.clear();
    if (disconnect_callback_)
        QJN_disconnect_notify_thread::notify(disconnect_callback_, handle_id());
    channels_.clear();
    ssl_.reset();
    // The queue member is destroyed only after this body, so wiping has to be requested here while
    // bytes from a secret-carrying channel may still be queued.
    if (sensitive_output_ > 0)
        out_queue_.wipe_when_done();
}
// ---- delivery operations (channel ends) --------------------------------------------

void QJN_tunnel::hold_input()
{
    ESL_ASSERT(0);
}

void QJN_tunnel::unhold_input()
{
    ESL_ASSERT(0);
}

int QJN_tunnel::deliver(int channel_id, const void* data, size_t length)
{
    Guard guard(mutex_);
    QJN_channel_ctx* ctx = find_channel(static_cast<ESL_UINT32>(channel_id));
    if (!ctx || ctx->state_ != QJN_channel_ctx::CS_Open)
        return 0;
    ESL_DEBUG_PRINT(3, "T.%d, deliver(%d, 0x%x, %u, RemoteW:%d)\n", handle_id(), channel_id, low_32_bits(data),
                    static_cast<unsigned>(length), static_cast<int>(std::min<ESL_INT64>(ctx->peer_window_, INT_MAX)));
    // The send is cut to the peer's window, and the caller keeps the rest. With 10000 bytes and a
    // window of 6000, 6000 are sent, the window drops to 0 and 6000 is returned; the next call
    // returns 0 until on_window_adjust raises the window and resumes the end.
    ESL_INT64 n = std::min<ESL_INT64>({static_cast<ESL_INT64>(std::min<size_t>(length, INT_MAX)), ctx->peer_window_});
    if (n <= 0)
        return 0;
    int result = send_data(ctx, static_cast<const char*>(data), static_cast<size_t>(n));
    if (result < 0)
    {
        ESL_DEBUG_PRINT(2, "T.%d, deliver() - Error (%d) %s\n", handle_id(), result, std::strerror(-result));
        return result;
    }
    // The window is charged only after send_data succeeds; a failed send returns above and leaves
    // it unchanged.
    ctx->peer_window_ -= n;
    ESL_DEBUG_PRINT(3, "T.%d, deliver() result %d bytes, RW:%d\n", handle_id(), static_cast<int>(n),
                    static_cast<int>(std::min<ESL_INT64>(ctx->peer_window_, INT_MAX)));
    return static_cast<int>(n);
}
// ---- state for the server and the channel ends -------------------------------------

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

int QJN_tunnel::process_buffered_input()
{
    int result;
    {
        Guard guard(mutex_);
        result = process_incoming();
    }
    // Both calls need the lock released, hence the inner scope. They also run after a negative
    // result, so ends that received data before the failure are still woken.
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
    // A closed tunnel reports nothing pending, so the server is not told to read it again.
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
    // The deadline itself still passes: created at 1000 with a deadline of 5000, the tunnel is
    // overdue from 6001.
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
    Guard guard(mutex_);
    touch_posted_ = false;
}
// ---- handle operations (server thread) ---------------------------------------------

void QJN_tunnel::shutdown()
{
    Guard guard(mutex_);
    // Closing comes before the removals, so a channel open being completed on release of the lock
    // sees HS_Closed and drops its new end. A repeated call finds the table empty.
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
    // A TLS write can stall until the peer's bytes arrive, so readable input may be what the
    // queued output waits for. That write is retried before any new read.
    if (write_wants_read())
    {
        int result = output_step(quantum_ms);
        if (result < 0 && result != -EAGAIN)
            return result;
        if (result == 0)
            stop_output_watch();
        else
        {
            // Output remains. If the write no longer needs input, only writability can continue
            // it, so the watch is requested; otherwise the next readable event leads back here.
            if (!write_wants_read())
                request_output_watch();
            return 1;
        }
    }
    int result = input_step(quantum_ms);
    if (result == -EAGAIN)
    {
        // The read is stalled on a TLS write; without the output watch handle_output would not be
        // called to resume it.
        if (read_wants_write())
            request_output_watch();
        return 1;
    }
    // Zero from the input step ends the connection, so it becomes an error the caller can tell
    // from progress.
    return result == 0 ? -ENOTCONN : result;
}

int QJN_tunnel::handle_output(int& watch_mask, int quantum_ms)
{
    (void)watch_mask;
    int result;
    // Mirror of input_with_pending_write: writability is what a stalled read was waiting for, so
    // the input step runs instead of the output step.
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
        // Zero from the output step stops the watch, which would otherwise keep firing on a
        // writable socket, and is returned as zero. -EAGAIN becomes 1, so a blocked write does not
        // look like a failure.
        if (result == 0)
            stop_output_watch();
        else if (result == -EAGAIN)
            result = 1;
    }
    complete_channel_opens();
    return result;
}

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
    // With a timeout of 15000 and the last input at 100000, a check at 115000 still passes and one
    // at 115001 fails.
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
    // The caller learns that the interval has passed even when no heartbeat goes out because
    // first_data_ is still false.
    if (!due || !first_data_)
        return 0;
    ESL_DEBUG_PRINT(3, "T.%d, send_hb_prob\n", handle_id());
    int result = send_heartbeat();
    return result < 0 ? result : 0;
}
