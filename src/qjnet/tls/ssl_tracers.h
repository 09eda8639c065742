// Callbacks that write a TLS connection's handshake states, alerts and
// protocol messages to the "ssl_sock" log at level 2.
#pragma once

#include <cstddef>
#include <openssl/ssl.h>

// For SSL_CTX_set_info_callback: handshake steps, alerts and failures.
void ssl_state_logger(const SSL* ssl, int where, int ret);

// For SSL_set_msg_callback: one line per protocol message.
void ssl_message_tracer(int write_p, int version, int content_type, const void* buf, size_t len, SSL* ssl, void* arg);

// The text of one traced message, without the trailing newline; exposed for tests.
void ssl_describe_message(int write_p, int version, int content_type, const unsigned char* buf, size_t len, char* text,
                          size_t size);
