// Builds the TLS context of the tunnel network from the process-wide
// parameters and the TLS settings, with its key-exchange parameters.
#pragma once

#include <openssl/ssl.h>

#include "qjnet/tls/tls_settings.h"

// The only suite that authenticates nobody; offered only on request.
extern const char* const anonymous_cipher;

// A new context; throws ESL_Exception (after logging OpenSSL's errors) when the
// parameters are not initialised or a step fails. The caller frees it.
SSL_CTX* create_CTX_inst(const TLS_Settings& settings);

// Key exchange on the named curve only; throws ESL_Exception for an unknown curve.
void load_ecdh_params(SSL_CTX* context, const char* curve_name);
// Diffie-Hellman parameters from a PEM file; without a path from
// "cert/dh2048.key", else (nothing at all there) the built-in 2048-bit group.
// Throws ESL_Exception, also for a file that stands but cannot be read.
void load_dh_params(SSL_CTX* context, const char* path);
