// One TLS connection to a peer carrying any number of channels: frames and
// unframes the byte stream, keeps the channels and their windows, answers the
// peer's channel requests, sends heartbeats and gives up on a silent peer.
// Driven by one network server thread at a time; channel ends enter it through
// deliver, window_adjust and unlink. Every operation holds the tunnel's mutex.
#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "esl/esl_string.h"
#include "esl/esl_sync.h"
#include "esl/esl_types.h"
#include "net/ip_addr.h"
#include "qjnet/rpc/mem_chunk_stream.h"
#include "qjnet/tunnel/qjn_delivery_handle.h"
#include "qjnet/server/qjn_disconnect_notify_thread.h"
#include "qjnet/server/qjn_event_handle_check.h"
#include "qjnet/wire/qjn_frame_handler.h"
#include "qjnet/wire/qjn_frame_sink.h"
#include "qjnet/channels/qjn_out_buffering_rule.h"
#include "qjnet/tunnel/qjn_tunnel_budget.h"

class QJN_channel_ctx;
class SSL_TCP_Socket;

class QJN_tunnel : public QJN_delivery_handle,
                   public QJN_event_handle_check,
                   private QJN_frame_handler,
                   private QJN_frame_sink
{
public:
    enum Hello_State
    {
        HS_Awaited = 0,
        HS_Received = 1,
        HS_Closed = 2
    };

    static constexpr size_t max_frame_size = 4128;
    // Queued frames leave together in TLS writes of up to one full record.
    static constexpr size_t coalesced_write_size = 16384;
    static constexpr ESL_INT64 heartbeat_interval_ms = 5000;

    // Over a connected TCP descriptor, which the tunnel owns from then on. An
    // empty name makes an accepted tunnel (TLS server side, waits for the
    // peer's HELLO); a name makes a connecting one. input_timeout_ms -1: the
    // tunnel never times out. Throws ESL_Exception (the descriptor then stays
    // with the caller).
    QJN_tunnel(int descriptor, const char* name, int input_timeout_ms, const QJN_disconnect_callback& callback);
    ~QJN_tunnel() override;

    // Delivery operations for the channel ends.
    void hold_input() override;
    void unhold_input() override;
    // Sends at most the peer's window; the count sent or a negative code.
    int deliver(int channel_id, const void* data, size_t length) override;
    void window_adjust(int channel_id, ESL_UINT32 bytes_consumed) override;
    void unlink(int channel_id) override;
    QJN_handle* cast_QJN_handle() override { return this; }

    // Handle operations for the owning server's thread.
    QJN_delivery_handle* cast_QJN_delivery_handle() override { return this; }
    void shutdown() override;
    bool is_alive() override;
    void activate() override;
    int handle_input(int& watch_mask, int quantum_ms) override;
    int handle_output(int& watch_mask, int quantum_ms) override;
    int handle_connected() override;
    // Keep-alive checks; a negative result makes the server close the tunnel.
    int check_in(bool& timed_out);
    int check_out(bool& due);

    // Opens a channel towards the peer; throws Socket_Error when the
    // CHANNEL_OPEN cannot be queued. The caller attaches the local end.
    // attach runs under the tunnel's lock once the context is registered.
    QJN_channel_ctx* new_channel(QJN_out_buffering_rule rule, const ESL_String& addressee,
                                 const std::function<void(QJN_channel_ctx*)>& attach = {});
    QJN_channel_ctx* find_channel(ESL_UINT32 local_id);
    // Calls f(ctx) for every channel in id order, under the mutex.
    template <class F>
    void for_each_channel(F f)
    {
        std::lock_guard<ESL_Thread_Mutex> guard(mutex_);
        for (auto& entry : channels_)
            f(entry.second.get());
    }
    IP_Addr peer_endpoint();
    int send_hello_packet(const char* hop_name);
    // Parses the frames that arrived before a server took the tunnel over.
    int process_buffered_input();
    bool first_data();
    // Whether decrypted input may still wait inside the TLS layer, so the
    // server must read again without waiting for the socket.
    bool input_pending();
    int hello_state();
    // An accepted tunnel whose peer has not finished its TLS handshake and
    // sent its HELLO yet.
    bool awaiting_hello();
    // Whether it has been awaiting them for longer than deadline_ms.
    bool handshake_overdue(int deadline_ms);
    // The tunnel's name as a copy (the peer's HELLO may change it).
    ESL_String tunnel_name();
    int input_timeout_ms() const { return input_timeout_ms_; }
    ESL_INT64 last_input_time();
    ESL_INT64 last_output_time();
    // The server carried out the touch request of a direct write.
    void touch_output();
    // The tunnel's recursive mutex; the server takes it around what it reads.
    ESL_Thread_Mutex& mutex() { return mutex_; }
    // What its channels may hold together; the RPC handlers of its channels
    // charge their records to it too.
    const std::shared_ptr<QJN_tunnel_budget>& memory_budget() const { return budget_; }

private:
    // Frame reader handlers; a negative result closes the tunnel.
    bool hello_received() const override;
    int on_global_request(const t_msg_global_request& msg) override;
    int on_channel_open(const t_msg_channel_open& msg) override;
    int on_channel_open_confirm(const t_msg_channel_open_confirm& msg) override;
    int on_channel_open_failure(const t_msg_channel_open_failure& msg) override;
    int on_window_adjust(const t_msg_channel_windows_adjust& msg) override;
    int on_channel_data(ESL_UINT32 recipient_channel, const char* payload, size_t length) override;
    int on_channel_close(const t_msg_channel_close& msg) override;
    // The output queue, for the frame builders and the data cutter.
    int send_frame(const char* frame, size_t length) override;

    ESL_UINT32 next_channel_id();
    int write_queue_once();
    // Takes the written bytes off the queue, wiping those that held a secret.
    void consume_output(size_t written);
    // Writes the queue from the thread that filled it (it was empty before);
    // 0 or a hard error, after which the socket is shut down.
    int write_directly();
    // Frames sent between the two calls are only queued; the outermost end
    // writes them together when the queue was empty at its begin (else the
    // server's output watch is already on it). Under the mutex.
    bool begin_output_batch();
    int end_output_batch(bool queue_was_empty);
    void shutdown_socket(int error);
    void request_output_watch();
    int send_channel_open(QJN_channel_ctx* ctx);
    int send_channel_open_confirm(QJN_channel_ctx* ctx);
    int send_channel_open_failure(ESL_UINT32 recipient, const char* description,
                                  eTL_Reason_Code reason = TL_RC_OPEN_CONNECT_FAILED);
    int send_window_adjust(QJN_channel_ctx* ctx, ESL_UINT32 bytes);
    int send_channel_close(ESL_UINT32 recipient);
    int send_heartbeat();
    int send_data(QJN_channel_ctx* ctx, const char* data, size_t length);
    void remove_channel(ESL_UINT32 local_id);
    // Bytes the channel's end has consumed (or will never deliver) leave the budget.
    void release_unconsumed(QJN_channel_ctx* ctx, ESL_INT64 bytes);
    // Channels the peer opened wait here until the tunnel's lock is free:
    // making their local end may hand it to the RPC server, which must happen
    // outside the lock.
    void complete_channel_opens();
    void complete_channel_open(ESL_UINT32 local_id, QJN_delivery_handle* local);
    // Ends that received data in this input pass are woken once it is over,
    // outside the lock; each holds a reference until then.
    void note_delivered(QJN_delivery_handle* local);
    void wake_readers();
    int process_incoming();
    int input_with_pending_write(int quantum_ms);
    bool read_wants_write();
    bool write_wants_read();
    int output_step(int quantum_ms);
    int input_step(int quantum_ms);
    void allow_outbound();
    void note_input();
    void note_output();
    void stop_output_watch();

    bool connecting_;
    std::unique_ptr<SSL_TCP_Socket> ssl_;
    int hello_state_;
    bool first_data_ = false;
    bool input_pending_ = false;
    char in_buffer_[max_frame_size];
    size_t in_size_ = 0;
    // The input pass handed data to a channel that carries secrets.
    bool sensitive_input_ = false;
    mem_chunk_stream out_queue_;
    char write_buffer_[coalesced_write_size];
    // The queue's first bytes up to here came from a channel that carries
    // secrets (and may hold others' frames queued before): every copy of them
    // is wiped once used. Other traffic pays nothing.
    size_t sensitive_output_ = 0;
    // Open output batches: while there are any, frames are only queued.
    int output_batches_ = 0;
    const ESL_INT64 created_time_;
    ESL_INT64 last_input_time_;
    ESL_INT64 last_output_time_;
    // One touch request at a time: a stream of direct writes posts one per server pass.
    bool touch_posted_ = false;
    int input_timeout_ms_;
    std::map<ESL_UINT32, std::unique_ptr<QJN_channel_ctx>> channels_;
    std::vector<ESL_UINT32> opens_to_complete_;
    std::vector<QJN_delivery_handle*> ends_to_wake_;
    ESL_UINT32 last_channel_id_ = 0;
    // The server thread and the channel ends' threads take turns on it many
    // times per window of data, each for a read, a write or a few frames:
    // a brief spin is cheaper than parking.
    ESL_Thread_Mutex mutex_{ESL_Lock_Wait::Spin_Then_Park};
    QJN_disconnect_callback disconnect_callback_;
    const std::shared_ptr<QJN_tunnel_budget> budget_;
};
