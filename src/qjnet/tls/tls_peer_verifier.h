// Verifies the peer of a connecting TLS socket: against the configured CA
// file and the name the user gave, or else by pinning the certificate seen on
// the first connection to the address and refusing a changed one. A peer
// without a certificate is refused wherever one is expected, and every peer
// where the pins cannot be read. A refusal leaves a text the viewer can show.
#pragma once

#include <openssl/ssl.h>

#include "esl/esl_string.h"
#include "qjnet/tls/tls_settings.h"

class TLS_Pin_Store;

class TLS_Peer_Verifier
{
public:
    // address names the peer in pins and messages ("host:port"); in CA mode
    // the certificate must be issued for expected_name (a host name or an IP
    // address).
    TLS_Peer_Verifier(const TLS_Settings& settings, const char* address, const char* expected_name);
    TLS_Peer_Verifier(const TLS_Peer_Verifier&) = delete;
    TLS_Peer_Verifier& operator=(const TLS_Peer_Verifier&) = delete;

    // Requires a peer certificate on the connection and checks it during the
    // handshake; the verifier must outlive the connection's handshake.
    void attach(SSL* ssl);
    // After the handshake: refuses a peer that sent no certificate where one
    // is expected, pins a first-seen certificate. False when the connection
    // must not be used (see error()).
    bool handshake_finished();

    bool refused() const { return !error_.empty(); }
    // Why the peer was refused, in words for the user; empty when it was not.
    const ESL_String& error() const { return error_; }

    // The last refusal in the process, for the viewer after a lost tunnel.
    static ESL_String last_refusal();
    static void clear_last_refusal();

    // "SHA256:" and the hexadecimal digest of the certificate's DER form.
    static ESL_String fingerprint(X509* certificate);
    // The names a certificate is issued for: its DNS and IP alternative
    // names, else its common name; "no name" when it has none.
    static ESL_String certificate_names(X509* certificate);

private:
    static int verify_callback(int preverify_ok, X509_STORE_CTX* store);
    static int ex_data_index();

    int verify(int preverify_ok, X509_STORE_CTX* store);
    int verify_against_ca(int preverify_ok, X509_STORE_CTX* store);
    int verify_against_pin(X509_STORE_CTX* store);
    void require_expected_name();
    bool refuse_anonymous_peer();
    void refuse(const ESL_String& reason);
    void refuse_changed(const ESL_String& pinned, const ESL_String& seen, const TLS_Pin_Store& pins);
    void refuse_unreadable(const ESL_String& problem, const TLS_Pin_Store& pins);

    TLS_Settings settings_;
    ESL_String address_;
    ESL_String expected_name_;
    SSL* ssl_ = nullptr;
    ESL_String first_seen_; // a fingerprint to pin once the handshake succeeds
    ESL_String error_;
};
