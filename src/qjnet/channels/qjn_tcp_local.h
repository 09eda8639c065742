// Joins a tunnel channel to an ordinary TCP connection on this machine: bytes
// from the channel are written to the socket, bytes read from the socket are
// sent on the channel. Driven only by its network server's thread.
#pragma once

#include <cstddef>
#include <memory>

#include "esl/esl_string.h"
#include "esl/esl_types.h"
#include "net/ip_addr.h"
#include "qjnet/server/qjn_event_handle.h"
#include "qjnet/channels/qjn_single_channel_handle.h"

class QJN_server_host;
class TCP_Socket;

class QJN_tcp_local : public QJN_single_channel_handle, public QJN_event_handle
{
public:
    // The input buffer: one data frame's payload.
    static constexpr size_t INPUT_BUFFER_SIZE = 4120;

    // Takes over the descriptor. With a context and a name (a "port:"
    // channel) the channel is known and the connection still being made; an
    // accepted connection (no context, empty name) first sends the channel
    // header that names its channel.
    QJN_tcp_local(int descriptor, QJN_channel_ctx* ctx, const ESL_String& name, QJN_server_host* host);
    ~QJN_tcp_local() override;

    // Delivery side, called by the tunnel.
    void hold_input() override;
    void unhold_input() override;
    int deliver(int channel_id, const void* data, size_t length) override;
    void window_adjust(int channel_id, ESL_UINT32 bytes_consumed) override {}
    void unlink(int channel_id) override;
    QJN_handle* cast_QJN_handle() override { return this; }
    bool get_channel_info(int& state, int& peer_channel_id, QJN_tunnel*& tunnel) override;

    // Event side, called by the server loop.
    QJN_delivery_handle* cast_QJN_delivery_handle() override { return this; }
    void shutdown() override;
    int handle_input(int& watch_mask, int quantum_ms) override;
    int handle_output(int& watch_mask, int quantum_ms) override;
    int handle_connected() override;

    // For the look-up of "reverse:endpoint:" routes.
    bool has_endpoints(const IP_Addr& local, const IP_Addr& peer) const;
    const IP_Addr& peer_addr() const;
    // 1 once the channel is known, 0 while the channel header is awaited.
    int state() const { return state_; }

private:
    // One send() or recv(): the count, 0 for would-block, or a negative code.
    int write_socket(const char* data, size_t length);
    int read_socket();
    // Returns written bytes to the peer as window, in batches.
    void move_local_window(size_t written);
    // Opens the channel named by the header of an accepted connection: 1
    // while the header is incomplete, 0 once the channel exists, -ENOTCONN
    // when it cannot be opened or the header does not fit the input buffer.
    int read_channel_header();
    // Hands the buffered input to the cache or the tunnel.
    int forward_input();
    void keep_unsent(size_t taken);
    // Input read but not yet taken by the tunnel (buffer or cache).
    bool has_unsent_input();
    void shut_connection();

    int state_;
    std::unique_ptr<TCP_Socket> socket_;
    char input_[INPUT_BUFFER_SIZE];
    size_t input_size_;
    // The connection's input reached its end while some of it still waited
    // for the channel: the channel closes once the tunnel took the rest.
    bool input_ended_ = false;
    ESL_UINT64 pending_window_;
    QJN_server_host* host_;
};
