// A TCP socket carrying one TLS connection, read and written without blocking
// by the tunnel; the handshake runs inside the first reads and writes. The
// connecting side verifies its peer (CA file and name, or first-use pin).
#pragma once

#include <cstddef>
#include <memory>
#include <openssl/ssl.h>

#include "net/tcp_socket.h"
#include "qjnet/tls/tls_settings.h"

class TLS_Peer_Verifier;

class SSL_TCP_Socket : public TCP_Socket
{
public:
    // Starts the TLS layer: the OpenSSL library and the shared context, built
    // from the current TLS settings and the initialised OsslParamsProvider.
    // Throws ESL_Exception on failure.
    static void init_library(bool anonymous_only);
    // The same with the settings given, reading no file: for an accepting
    // side that has its identity from elsewhere and uses no pins.
    static void init_library(const TLS_Settings& settings);
    static void shutdown_library();

    // Over a connected descriptor, from the shared context and the current
    // TLS settings. Throws ESL_Exception "Failed to create SSL obj", leaving
    // the descriptor with the caller.
    SSL_TCP_Socket(int descriptor, bool accept_side);
    // The same from a given context and settings (a test peer's own).
    SSL_TCP_Socket(int descriptor, bool accept_side, SSL_CTX* context, const TLS_Settings& settings);
    // Frees the connection without a close alert and closes the descriptor.
    ~SSL_TCP_Socket() override;

    // The count read; -EAGAIN to try again (see the want flags), 0 when the
    // peer closed the TLS connection (the TCP connection is then shut down),
    // -ENOTCONN when the TCP connection ended, another negative code for a
    // fatal failure (-EPROTO for a TLS failure such as a refused peer).
    int read(void* buffer, size_t size);
    // The count written or a negative code as for read. After -EAGAIN the
    // same write must be repeated with at least the same size.
    int write(const void* data, size_t size);

    // Lets the TLS layer take whatever the socket holds in one read, so a
    // stream of records costs one system call per batch, not two per record.
    // Decrypted or buffered input then stays inside until read.
    void enable_read_ahead();
    // Whether the TLS layer holds input, decrypted or not, that no readiness
    // of the socket would announce.
    bool has_pending_input() const;

    bool read_wants_write() const { return read_wants_write_; }
    bool write_wants_read() const { return write_wants_read_; }
    bool accept_side() const { return accept_side_; }
    // The negotiated suite, "(NONE)" before the handshake ends.
    const char* cipher_name() const;
    // Why the peer was refused, for the user; empty when it was not.
    ESL_String verification_error() const;
    // The peer as "address:port", as pins and messages name it.
    ESL_String peer_text() const;
    // What the peer's certificate must name in CA mode: the name given for its
    // address (TLS_Settings::set_peer_name), else the address.
    ESL_String expected_peer_name() const;

private:
    void create_connection(SSL* ssl, const TLS_Settings& settings);
    void set_socket_options();
    bool after_handshake();
    int finish_handshake_before_write();
    int write_failed(int ret, size_t size);
    int read_failed(int ret);
    int hard_failure(int ret, int saved_errno, const char* operation, int log_level);
    int syscall_failure(int ret, const char* operation, int log_level);
    int fatal_failure(int error, const char* operation, int log_level);

    SSL* ssl_ = nullptr;
    bool read_wants_write_ = false;
    bool write_wants_read_ = false;
    size_t write_retry_size_ = 0;
    bool cipher_logged_ = false;
    bool accept_side_;
    std::unique_ptr<TLS_Peer_Verifier> verifier_;
};
