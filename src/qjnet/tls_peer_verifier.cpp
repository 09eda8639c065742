/*
 * Decides during an OpenSSL handshake whether the peer's certificate is accepted: by the CA file
 * when one is set, otherwise by comparing its fingerprint with the one pinned for the address.
 * attach must come before the handshake and handshake_finished after it, because a first-seen
 * fingerprint is just noted in the callback and pinned at the end. A refusal is kept in the
 * verifier and also copied to a process-wide holder under a mutex, where last_refusal finds it.
 */
#include "qjnet/tls_peer_verifier.h"

#include <mutex>
#include <openssl/evp.h>
#include <openssl/x509.h>

#include "esl/esl_assert.h"
#include "esl/esl_debug_group.h"
#include "esl/esl_singleton.h"
#include "esl/esl_sync.h"
#include "qjnet/tls_pin_store.h"

ESL_DEBUG_GROUP(ssl_sock)

namespace {

struct Last_Refusal
{
    ESL_Thread_Mutex mutex;
    ESL_String text;
};

Last_Refusal& last_refusal_holder()
{
    return *ESL_Singleton<Last_Refusal>::instance();
}

} // namespace

TLS_Peer_Verifier::TLS_Peer_Verifier(const TLS_Settings& settings, const char* address)
    : settings_(settings), address_(address)
{
}

int TLS_Peer_Verifier::ex_data_index()
{
    // A static local is initialised once even when threads race, so attach and the callback use
    // the same slot for every SSL object.
    static const int index = SSL_get_ex_new_index(0, nullptr, nullptr, nullptr, nullptr);
    ESL_ASSERT(index >= 0);
    return index;
}

// The SSL object holds a bare pointer to this verifier, which must therefore stay alive and in
// place for as long as the handshake can call back.
void TLS_Peer_Verifier::attach(SSL* ssl)
{
    SSL_set_ex_data(ssl, ex_data_index(), this);
    SSL_set_verify(ssl, SSL_VERIFY_PEER, &TLS_Peer_Verifier::verify_callback);
}

int TLS_Peer_Verifier::verify_callback(int preverify_ok, X509_STORE_CTX* store)
{
    // OpenSSL passes the callback no argument of its own, so the way back leads from the store
    // context to the SSL object and from there to the verifier that attach put in.
    SSL* ssl = static_cast<SSL*>(X509_STORE_CTX_get_ex_data(store, SSL_get_ex_data_X509_STORE_CTX_idx()));
    TLS_Peer_Verifier* verifier = static_cast<TLS_Peer_Verifier*>(SSL_get_ex_data(ssl, ex_data_index()));
    ESL_ASSERT(verifier);
    return verifier->verify(preverify_ok, store);
}

// The return value overrides OpenSSL's verdict: 1 continues even when preverify_ok is 0, which
// lets a self-signed certificate reach the pin comparison, and 0 ends the handshake.
int TLS_Peer_Verifier::verify(int preverify_ok, X509_STORE_CTX* store)
{
    if (!settings_.ca_file.empty())
        return verify_against_ca(preverify_ok, store);
    // Without a CA only the peer's own certificate counts; its chain proves nothing.
    if (X509_STORE_CTX_get_error_depth(store) > 0)
        return 1;
    return verify_against_pin(store);
}

int TLS_Peer_Verifier::verify_against_ca(int preverify_ok, X509_STORE_CTX* store)
{
    if (preverify_ok)
        return 1;
    // Code and depth belong to the certificate being checked at this moment; depth 0 is the peer's
    // own, higher ones are its issuers.
    int code = X509_STORE_CTX_get_error(store);
    refuse(ESL_String::formatted("The TLS certificate of the QJ system at %s is not trusted by the CA file '%s' "
                                 "(%s, depth %d). The connection was refused.",
                                 address_.c_str(), settings_.ca_file.c_str(), X509_verify_cert_error_string(code),
                                 X509_STORE_CTX_get_error_depth(store)));
    return 0;
}

int TLS_Peer_Verifier::verify_against_pin(X509_STORE_CTX* store)
{
    ESL_String seen = fingerprint(X509_STORE_CTX_get_current_cert(store));
    ESL_String pinned;
    TLS_Pin_Store pins(settings_.settings_folder);
    if (!pins.lookup(address_.c_str(), pinned))
    {
        // Only noted for now: the peer has not yet proved that it holds the certificate's private
        // key, and a handshake that breaks off should leave no pin. OpenSSL may call back more
        // than once for a certificate, which just sets the same value again.
        first_seen_ = seen;
        return 1;
    }
    if (pinned.compare(seen.c_str()) == 0)
        return 1;
    // Replaces whatever code the store held, so that the verify result reports this refusal.
    X509_STORE_CTX_set_error(store, X509_V_ERR_APPLICATION_VERIFICATION);
    refuse(ESL_String::formatted("The TLS certificate of the QJ system at %s has changed since the first connection "
                                 "(expected %s, got %s). The connection was refused. If the QJ system's certificate "
                                 "was replaced on purpose, remove the line for %s from '%s'.",
                                 address_.c_str(), pinned.c_str(), seen.c_str(), address_.c_str(),
                                 pins.path().c_str()));
    return 0;
}

// False means that the connection must be dropped although the handshake itself went through.
bool TLS_Peer_Verifier::handshake_finished()
{
    if (refused())
        return false;
    // An anonymous suite sends no certificate; allowing it was the user's choice.
    if (first_seen_.empty())
        return true;
    ESL_String error;
    TLS_Pin_Store pins(settings_.settings_folder);
    if (!pins.store(address_.c_str(), first_seen_.c_str(), error))
    {
        refuse(ESL_String::formatted("The TLS certificate of the QJ system at %s could not be remembered: %s. "
                                     "The connection was refused.",
                                     address_.c_str(), error.c_str()));
        return false;
    }
    ESL_DEBUG_PRINT(0, "TLS: first connection to %s, certificate %s pinned in '%s'\n", address_.c_str(),
                    first_seen_.c_str(), pins.path().c_str());
    // With the note cleared, a second call returns true without storing again.
    first_seen_.reset();
    return true;
}

void TLS_Peer_Verifier::refuse(const ESL_String& reason)
{
    // The first reason stays, so a later failure of the same connection cannot hide the cause.
    if (refused())
        return;
    error_ = reason;
    ESL_DEBUG_PRINT(0, "TLS: %s\n", reason.c_str());
    Last_Refusal& last = last_refusal_holder();
    // The lock covers just the shared text, which the latest refusal of any connection overwrites.
    std::lock_guard<ESL_Thread_Mutex> guard(last.mutex);
    last.text = reason;
}

ESL_String TLS_Peer_Verifier::last_refusal()
{
    Last_Refusal& last = last_refusal_holder();
    std::lock_guard<ESL_Thread_Mutex> guard(last.mutex);
    return last.text;
}

void TLS_Peer_Verifier::clear_last_refusal()
{
    Last_Refusal& last = last_refusal_holder();
    std::lock_guard<ESL_Thread_Mutex> guard(last.mutex);
    last.text.reset();
}

ESL_String TLS_Peer_Verifier::fingerprint(X509* certificate)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (!certificate || !X509_digest(certificate, EVP_sha256(), digest, &length))
        return ESL_String("SHA256:?");
    // The prefix has 7 characters and each digest byte takes two, so the 32 bytes of SHA-256 make
    // a text of 71.
    ESL_String text("SHA256:", 7 + 2 * length);
    static const char hex[] = "0123456789abcdef";
    for (unsigned int i = 0; i < length; ++i)
    {
        // The high half comes first: the byte 0xa7 becomes "a7".
        char pair[2] = {hex[digest[i] >> 4], hex[digest[i] & 15]};
        text.append(pair, 2);
    }
    return text;
}
