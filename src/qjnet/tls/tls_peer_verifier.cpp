/*
 * Decides whether a connecting TLS socket may go on talking to its peer. attach() ties the object
 * to one SSL, whose certificate checks then arrive through a static callback and go either to the
 * CA check or to the pin check, depending on whether a CA file is set. handshake_finished() must
 * follow the handshake: it catches peers that sent no certificate and writes a first-seen pin.
 * Failures end in refuse(), which keeps the connection's first reason and also publishes it to a
 * process-wide text guarded by a mutex.
 */
#include "qjnet/tls/tls_peer_verifier.h"

#include <arpa/inet.h>
#include <mutex>
#include <openssl/evp.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include "esl/esl_assert.h"
#include "esl/esl_debug_group.h"
#include "esl/esl_singleton.h"
#include "esl/esl_sync.h"
#include "qjnet/tls/tls_pin_store.h"

ESL_DEBUG_GROUP(ssl_sock)

namespace {

// Shared by the verifiers of all connections, so text is only touched with mutex held.
struct Last_Refusal
{
    ESL_Thread_Mutex mutex;
    ESL_String text;
};

Last_Refusal& last_refusal_holder()
{
    return *ESL_Singleton<Last_Refusal>::instance();
}

bool is_ip_address(const char* text)
{
    // Sized for the 16 bytes of IPv6, which also holds the 4 of IPv4; the parsed bytes themselves
    // are not used.
    unsigned char bytes[sizeof(in6_addr)];
    return inet_pton(AF_INET, text, bytes) == 1 || inet_pton(AF_INET6, text, bytes) == 1;
}

// Certificate names come from the peer: only printable ASCII reaches a message.
void append_printable(ESL_String& text, const unsigned char* bytes, int length)
{
    for (int i = 0; i < length; ++i)
    {
        const char c = bytes[i] >= 0x20 && bytes[i] < 0x7F ? static_cast<char>(bytes[i]) : '?';
        text.append(&c, 1);
    }
}

void append_name(ESL_String& names, const GENERAL_NAME* name)
{
    // Other kinds, such as mail addresses, add nothing; a certificate with only those leaves names
    // empty, and certificate_names then turns to the common name.
    if (name->type != GEN_DNS && name->type != GEN_IPADD)
        return;
    if (!names.empty())
        names.append(", ", 2);
    const ASN1_STRING* value = name->type == GEN_DNS ? name->d.dNSName : name->d.iPAddress;
    const int length = ASN1_STRING_length(value);
    const unsigned char* bytes = ASN1_STRING_get0_data(value);
    char text[INET6_ADDRSTRLEN] = "?";
    if (name->type == GEN_DNS)
        append_printable(names, bytes, length);
    else if (length == 4 || length == 16)
        names.append(inet_ntop(length == 4 ? AF_INET : AF_INET6, bytes, text, sizeof(text)) ? text : "?");
    else
        names.append("?", 1);
}

ESL_String common_name(X509* certificate)
{
    X509_NAME* subject = X509_get_subject_name(certificate);
    // Starting at -1 searches from the first entry, so of several common names the first is taken.
    // The entry and its data belong to the certificate and are not freed here.
    const int index = X509_NAME_get_index_by_NID(subject, NID_commonName, -1);
    ESL_String name;
    if (index < 0)
        return name;
    const ASN1_STRING* value = X509_NAME_ENTRY_get_data(X509_NAME_get_entry(subject, index));
    append_printable(name, ASN1_STRING_get0_data(value), ASN1_STRING_length(value));
    return name;
}

} // namespace

TLS_Peer_Verifier::TLS_Peer_Verifier(const TLS_Settings& settings, const char* address, const char* expected_name)
    : settings_(settings), address_(address), expected_name_(expected_name)
{}

int TLS_Peer_Verifier::ex_data_index()
{
    // Reserved once for the process, on first use; each SSL then keeps its own verifier pointer
    // under this same index.
    static const int index = SSL_get_ex_new_index(0, nullptr, nullptr, nullptr, nullptr);
    ESL_ASSERT(index >= 0);
    return index;
}

void TLS_Peer_Verifier::attach(SSL* ssl)
{
    // Set before require_expected_name(), which works on ssl_. refuse_anonymous_peer() also reads
    // it after the handshake.
    ssl_ = ssl;
    SSL_set_ex_data(ssl, ex_data_index(), this);
    // The callback runs only when the peer presents a certificate. An anonymous suite never
    // reaches it, which is why handshake_finished() has to look for that case.
    SSL_set_verify(ssl, SSL_VERIFY_PEER, &TLS_Peer_Verifier::verify_callback);
    if (!settings_.ca_file.empty())
        require_expected_name();
}

// A CA vouches for names, not for a connection: without this check any
// certificate of the CA would pass for any QJ system.
void TLS_Peer_Verifier::require_expected_name()
{
    X509_VERIFY_PARAM* param = SSL_get0_param(ssl_);
    // A wildcard must fill its whole label: "*.example.com" may match, "www*.example.com" may not.
    X509_VERIFY_PARAM_set_hostflags(param, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
    const bool set = is_ip_address(expected_name_.c_str())
                         ? X509_VERIFY_PARAM_set1_ip_asc(param, expected_name_.c_str()) == 1
                         : X509_VERIFY_PARAM_set1_host(param, expected_name_.c_str(), expected_name_.length()) == 1;
    // attach() returns nothing, so the failure is only recorded here. verify_against_ca() then
    // rejects even a good chain, and handshake_finished() rejects a peer that sent no certificate.
    if (!set)
        refuse(ESL_String::formatted("The name '%s' given for the QJ system at %s cannot be checked against its TLS "
                                     "certificate. The connection was refused.",
                                     expected_name_.c_str(), address_.c_str()));
}

// OpenSSL takes a plain function, so the object is found again from the store's SSL and the
// pointer attach() left there. Returning 0 ends the handshake, 1 lets it go on.
int TLS_Peer_Verifier::verify_callback(int preverify_ok, X509_STORE_CTX* store)
{
    SSL* ssl = static_cast<SSL*>(X509_STORE_CTX_get_ex_data(store, SSL_get_ex_data_X509_STORE_CTX_idx()));
    TLS_Peer_Verifier* verifier = static_cast<TLS_Peer_Verifier*>(SSL_get_ex_data(ssl, ex_data_index()));
    ESL_ASSERT(verifier);
    return verifier->verify(preverify_ok, store);
}

int TLS_Peer_Verifier::verify(int preverify_ok, X509_STORE_CTX* store)
{
    if (!settings_.ca_file.empty())
        return verify_against_ca(preverify_ok, store);
    // Without a CA only the peer's own certificate counts; its chain proves nothing.
    if (X509_STORE_CTX_get_error_depth(store) > 0)
        return 1;
    // preverify_ok is dropped on purpose: a self-signed certificate fails OpenSSL's chain check
    // but is acceptable here when it matches the pin or none exists. OpenSSL may call back more
    // than once for the same certificate, so this step must be repeatable.
    return verify_against_pin(store);
}

int TLS_Peer_Verifier::verify_against_ca(int preverify_ok, X509_STORE_CTX* store)
{
    // With a refusal already recorded, the refuse() calls below change nothing and the first
    // reason stands; the returned 0 still stops the handshake.
    if (preverify_ok && !refused())
        return 1;
    int code = X509_STORE_CTX_get_error(store);
    // A wrong name gets a text of its own, listing the names the certificate does carry, so the
    // user can tell it from an untrusted issuer.
    if (code == X509_V_ERR_HOSTNAME_MISMATCH || code == X509_V_ERR_IP_ADDRESS_MISMATCH)
    {
        refuse(ESL_String::formatted("The TLS certificate of the QJ system at %s is issued for %s, not for %s. "
                                     "The connection was refused.",
                                     address_.c_str(),
                                     certificate_names(X509_STORE_CTX_get_current_cert(store)).c_str(),
                                     expected_name_.c_str()));
        return 0;
    }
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
    ESL_String problem;
    TLS_Pin_Store pins(settings_.settings_folder);
    const TLS_Pin_Store::Lookup found = pins.lookup(address_.c_str(), pinned, problem);
    if (found == TLS_Pin_Store::Lookup::none)
    {
        // Only remembered, not stored: a certificate can be shown by anyone, and it takes a
        // completed handshake to prove that the peer holds its key.
        first_seen_ = seen;
        return 1;
    }
    if (found == TLS_Pin_Store::Lookup::found && pinned.compare(seen.c_str()) == 0)
        return 1;
    // The store may still hold X509_V_OK or an unrelated chain error, so the refusal is given an
    // error code of its own.
    X509_STORE_CTX_set_error(store, X509_V_ERR_APPLICATION_VERIFICATION);
    if (found == TLS_Pin_Store::Lookup::unreadable)
        refuse_unreadable(problem, pins);
    else
        refuse_changed(pinned, seen, pins);
    return 0;
}

void TLS_Peer_Verifier::refuse_changed(const ESL_String& pinned, const ESL_String& seen, const TLS_Pin_Store& pins)
{
    refuse(ESL_String::formatted("The TLS certificate of the QJ system at %s has changed since the first connection "
                                 "(expected %s, got %s). The connection was refused. If the QJ system's certificate "
                                 "was replaced on purpose, remove the line for %s from '%s'.",
                                 address_.c_str(), pinned.c_str(), seen.c_str(), address_.c_str(),
                                 pins.path().c_str()));
}

// Whether the address has a pin is not known: neither a first certificate nor
// an anonymous peer may pass for one that has.
void TLS_Peer_Verifier::refuse_unreadable(const ESL_String& problem, const TLS_Pin_Store& pins)
{
    refuse(ESL_String::formatted("The certificate pins '%s' cannot be read: %s. The connection to the QJ system at %s "
                                 "was refused.",
                                 pins.path().c_str(), problem.c_str(), address_.c_str()));
}

bool TLS_Peer_Verifier::handshake_finished()
{
    // The earlier refusal is tested first because a handshake can complete in spite of one:
    // without a certificate the callback never ran to stop it.
    if (refused() || refuse_anonymous_peer())
        return false;
    // An anonymous suite sends no certificate; allowing it was the user's
    // choice, and there is nothing to pin.
    if (first_seen_.empty())
        return true;
    ESL_String error;
    ESL_String pinned;
    TLS_Pin_Store pins(settings_.settings_folder);
    // store() reads the file again under its lock and returns in pinned whichever fingerprint is
    // now in force, ours or one written since the lookup.
    if (!pins.store(address_.c_str(), first_seen_.c_str(), pinned, error))
    {
        refuse(ESL_String::formatted("The TLS certificate of the QJ system at %s could not be remembered: %s. "
                                     "The connection was refused.",
                                     address_.c_str(), error.c_str()));
        return false;
    }
    // Another connection to the address, of this program or another, pinned
    // its certificate first.
    if (pinned.compare(first_seen_.c_str()) != 0)
    {
        // If two first connections see certificates A and B and A is stored first, the second gets
        // A back in pinned and is refused. Had both seen A, both would go on.
        refuse_changed(pinned, first_seen_, pins);
        return false;
    }
    ESL_DEBUG_PRINT(0, "TLS: first connection to %s, certificate %s pinned in '%s'\n", address_.c_str(),
                    first_seen_.c_str(), pins.path().c_str());
    // Emptied so that a further call returns true above without opening the pin file again.
    first_seen_.reset();
    return true;
}

// "config.ini" may allow the anonymous suite, but an attacker in the path
// could then pick it for any address: it stays refused wherever a certificate
// is known to exist.
bool TLS_Peer_Verifier::refuse_anonymous_peer()
{
    // A peer that did send a certificate was already judged in the callback. The certificate is
    // borrowed from ssl_, so nothing is freed.
    if (!ssl_ || SSL_get0_peer_certificate(ssl_))
        return false;
    if (!settings_.ca_file.empty())
    {
        refuse(ESL_String::formatted("The QJ system at %s sent no TLS certificate (anonymous TLS), but certificates "
                                     "are checked against the CA file '%s'. The connection was refused.",
                                     address_.c_str(), settings_.ca_file.c_str()));
        return true;
    }
    ESL_String pinned;
    ESL_String problem;
    TLS_Pin_Store pins(settings_.settings_folder);
    const TLS_Pin_Store::Lookup found = pins.lookup(address_.c_str(), pinned, problem);
    // The one outcome that lets a peer without a certificate through: no CA file is set and the
    // store is sure that the address has no pin.
    if (found == TLS_Pin_Store::Lookup::none)
        return false;
    if (found == TLS_Pin_Store::Lookup::unreadable)
    {
        refuse_unreadable(problem, pins);
        return true;
    }
    refuse(ESL_String::formatted("The QJ system at %s sent no TLS certificate (anonymous TLS), but its certificate "
                                 "%s is pinned in '%s'. The connection was refused.",
                                 address_.c_str(), pinned.c_str(), pins.path().c_str()));
    return true;
}

// reason must not be empty, since a non-empty error_ is what marks the connection as refused.
// Later reasons are dropped, both here and in the process-wide text.
void TLS_Peer_Verifier::refuse(const ESL_String& reason)
{
    if (refused())
        return;
    error_ = reason;
    ESL_DEBUG_PRINT(0, "TLS: %s\n", reason.c_str());
    Last_Refusal& last = last_refusal_holder();
    std::lock_guard<ESL_Thread_Mutex> guard(last.mutex);
    last.text = reason;
}

ESL_String TLS_Peer_Verifier::last_refusal()
{
    Last_Refusal& last = last_refusal_holder();
    std::lock_guard<ESL_Thread_Mutex> guard(last.mutex);
    // The returned string is constructed before guard releases the mutex, so another thread's
    // refusal cannot change the text halfway.
    return last.text;
}

// Clears only the process-wide text; each verifier keeps its own error_ and stays refused.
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
    // SHA-256 yields 32 bytes, so the text is 7 + 2 * 32 = 71 characters long. Pins are compared
    // as exact text and the pin file splits its lines at a blank, so changing the case or adding a
    // blank would break stored pins.
    ESL_String text("SHA256:", 7 + 2 * length);
    static const char hex[] = "0123456789abcdef";
    for (unsigned int i = 0; i < length; ++i)
    {
        // High half first: the byte 0xA3 becomes "a3".
        char pair[2] = {hex[digest[i] >> 4], hex[digest[i] & 15]};
        text.append(pair, 2);
    }
    return text;
}

ESL_String TLS_Peer_Verifier::certificate_names(X509* certificate)
{
    ESL_String names;
    if (!certificate)
        return ESL_String("no name");
    // This is a decoded copy owned here, hence the free below. Without the extension it is null,
    // for which the count is -1, the loop does not run and the free does nothing.
    auto* alternatives =
        static_cast<GENERAL_NAMES*>(X509_get_ext_d2i(certificate, NID_subject_alt_name, nullptr, nullptr));
    for (int i = 0; i < sk_GENERAL_NAME_num(alternatives); ++i)
        append_name(names, sk_GENERAL_NAME_value(alternatives, i));
    GENERAL_NAMES_free(alternatives);
    // The common name counts only when no DNS or IP alternative name was found.
    if (names.empty())
        names = common_name(certificate);
    return names.empty() ? ESL_String("no name") : names;
}
