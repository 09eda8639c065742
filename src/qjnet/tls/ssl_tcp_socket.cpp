/*
 * Runs TLS over a non-blocking TCP descriptor and reports like a system call: a byte count or a
 * negative errno value. init_library() stores the settings before the shared context is needed; a
 * constructor then makes the connection from that context or from a given one. read() and write()
 * also drive the handshake and ask after_handshake() before and after the transfer, so a refused
 * peer ends in -EPROTO. Failures go through read_failed() or write_failed(), which turn waiting
 * into -EAGAIN, and then to hard_failure(), which tells a lost connection from a system error and
 * a broken session.
 */
#include "qjnet/tls/ssl_tcp_socket.h"

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/err.h>
#include <openssl/rand.h>
#include <sys/socket.h>

#include "esl/esl_assert.h"
#include "esl/esl_debug_group.h"
#include "esl/esl_exception.h"
#include "net/ms_clock.h"
#include "qjnet/tls/openssl_error_log.h"
#include "qjnet/tls/openssl_thread_setup.h"
#include "qjnet/tls/qjn_ssl_ctx.h"
#include "qjnet/tls/ssl_tracers.h"
#include "qjnet/tls/tls_peer_verifier.h"
#include "qjnet/qjn_log_pointer.h"

ESL_DEBUG_GROUP(ssl_sock)

namespace {

// Mixed into the generator at start-up; it adds no randomness of its own and
// the generator's own seeding stays in force.
const char seed_text[] = "Pemtor QJ tunnel network: TLS layer start-up, a seed text of 71 bytes..";
static_assert(sizeof(seed_text) - 1 == 71, "the seed text is 71 bytes");

// OpenSSL's read and write calls take an int. A larger size is cut to INT_MAX, which the caller
// sees as a short transfer.
int as_int_size(size_t size)
{
    return size > static_cast<size_t>(INT_MAX) ? INT_MAX : static_cast<int>(size);
}

// OpenSSL 3 reports a TCP close without close_notify as a protocol error.
bool is_unexpected_eof()
{
    // Peeks, so that the entry is still queued for logging when it turns out to be another error.
    unsigned long error = ERR_peek_error();
    return ERR_GET_LIB(error) == ERR_LIB_SSL && ERR_GET_REASON(error) == SSL_R_UNEXPECTED_EOF_WHILE_READING;
}

} // namespace

void SSL_TCP_Socket::init_library(bool anonymous_only)
{
    TLS_Settings settings = TLS_Settings::current();
    settings.anonymous_only = anonymous_only;
    init_library(settings);
}

void SSL_TCP_Socket::init_library(const TLS_Settings& settings)
{
    openssl_install_lock_callbacks();
    OPENSSL_init_ssl(OPENSSL_INIT_LOAD_SSL_STRINGS | OPENSSL_INIT_LOAD_CRYPTO_STRINGS, nullptr);
    RAND_seed(seed_text, sizeof(seed_text) - 1);
    // Must come before the next line, because the context is built from the current settings.
    // There, the first instance() call builds it in the constructor; rebuild_if_empty() matters
    // after shutdown_library() has emptied the holder.
    TLS_Settings::set_current(settings);
    __qjn_ssl_ctx__::instance()->rebuild_if_empty();
}

void SSL_TCP_Socket::shutdown_library()
{
    // Shutting down makes no context: one made from settings without an
    // identity would throw.
    if (__qjn_ssl_ctx__* contexts = __qjn_ssl_ctx__::existing())
        contexts->free_all();
    openssl_remove_lock_callbacks();
}

SSL_TCP_Socket::SSL_TCP_Socket(int descriptor, bool accept_side) : TCP_Socket(descriptor), accept_side_(accept_side)
{
    try
    {
        TLS_Settings settings = TLS_Settings::current();
        create_connection(__qjn_ssl_ctx__::instance()->new_ssl(), settings);
    }
    catch (...)
    {
        release();
        throw;
    }
}

SSL_TCP_Socket::SSL_TCP_Socket(int descriptor, bool accept_side, SSL_CTX* context, const TLS_Settings& settings)
    : TCP_Socket(descriptor), accept_side_(accept_side)
{
    try
    {
        // SSL_new takes its own reference on the context, so the caller may free its one while
        // this connection lives.
        create_connection(SSL_new(context), settings);
    }
    catch (...)
    {
        release();
        throw;
    }
}

SSL_TCP_Socket::~SSL_TCP_Socket()
{
    if (ssl_)
    {
        // No close alert: the tunnel has already said goodbye or lost the peer.
        SSL_set_shutdown(ssl_, SSL_SENT_SHUTDOWN | SSL_RECEIVED_SHUTDOWN);
        SSL_free(ssl_);
    }
    // The BIO was made with BIO_NOCLOSE, so SSL_free has left the descriptor open and it is closed
    // here.
    close();
}

void SSL_TCP_Socket::create_connection(SSL* ssl, const TLS_Settings& settings)
{
    if (!ssl)
        throw ESL_Exception("Failed to create SSL obj");
    BIO* bio = BIO_new_socket(handle(), BIO_NOCLOSE);
    if (!bio)
    {
        // Not yet stored in ssl_, so nothing else would free it.
        SSL_free(ssl);
        throw ESL_Exception("Failed to create SSL obj");
    }
    ssl_ = ssl;
    SSL_clear(ssl_);
    // One BIO serves both directions, and the connection takes it over: it must not be freed
    // separately.
    SSL_set_bio(ssl_, bio, bio);
    SSL_set_msg_callback(ssl_, ssl_message_tracer);
    SSL_set_msg_callback_arg(ssl_, nullptr);
    set_socket_options();
    // The accepting side gets no verifier. A null verifier_ is what later makes after_handshake()
    // skip the peer checks.
    if (accept_side_)
    {
        SSL_set_accept_state(ssl_);
        return;
    }
    verifier_ = std::make_unique<TLS_Peer_Verifier>(settings, peer_text().c_str(), expected_peer_name().c_str());
    verifier_->attach(ssl_);
    SSL_set_connect_state(ssl_);
}

void SSL_TCP_Socket::set_socket_options()
{
    // Without this a TLS call would block in the socket instead of returning the wait that becomes
    // -EAGAIN.
    set_nonblocking();
    int on = 1;
    if (::setsockopt(handle(), IPPROTO_TCP, TCP_NODELAY, &on, sizeof(on)) != 0)
        ESL_DEBUG_PRINT(0, "SSL.%d, TCP_NODELAY failed, error %d (%s)\n", handle(), errno, std::strerror(errno));
    keepalive(true);
}

ESL_String SSL_TCP_Socket::peer_text() const
{
    const IP_Addr& peer = peer_addr();
    if (peer.version == 0)
        return ESL_String("unknown");
    ESL_String address = ip_to_text(&peer);
    // The brackets keep the colons of an IPv6 address apart from the one before the port.
    if (peer.version == 6)
        return ESL_String::formatted("[%s]:%u", address.c_str(), static_cast<unsigned>(peer.port));
    return ESL_String::formatted("%s:%u", address.c_str(), static_cast<unsigned>(peer.port));
}

ESL_String SSL_TCP_Socket::expected_peer_name() const
{
    const IP_Addr& peer = peer_addr();
    return peer.version == 0 ? ESL_String("unknown") : TLS_Settings::peer_name(ip_to_text(&peer).c_str());
}

const char* SSL_TCP_Socket::cipher_name() const
{
    // Before a cipher is agreed the current one is null, for which OpenSSL gives the name
    // "(NONE)".
    return SSL_CIPHER_get_name(SSL_get_current_cipher(ssl_));
}

ESL_String SSL_TCP_Socket::verification_error() const
{
    return verifier_ ? verifier_->error() : ESL_String();
}

// Logs the cipher once the handshake is done and lets the verifier pin a
// first-seen certificate; false when the peer was refused.
bool SSL_TCP_Socket::after_handshake()
{
    // Asked on each call, so a refusal keeps failing reads and writes after the one that met it.
    if (verifier_ && verifier_->refused())
        return false;
    // The part below runs once per connection, at the first call that finds the handshake done;
    // later calls depend on refused() alone.
    if (cipher_logged_ || !SSL_is_init_finished(ssl_))
        return true;
    cipher_logged_ = true;
    const SSL_CIPHER* cipher = SSL_get_current_cipher(ssl_);
    const char* name = SSL_CIPHER_get_name(cipher);
    ESL_DEBUG_PRINT(2, "SSL.%d, SSL using %s\n", handle(), name);
    if (cipher && SSL_CIPHER_get_auth_nid(cipher) == NID_auth_null)
        ESL_DEBUG_PRINT(0, "SSL.%d, WARNING: anonymous TLS suite %s in use, the peer %s is not authenticated\n",
                        handle(), name, peer_text().c_str());
    return !verifier_ || verifier_->handshake_finished();
}

int SSL_TCP_Socket::write(const void* data, size_t size)
{
    ESL_DEBUG_PRINT(3, "SSL.%d, write(0x%08x, %u)\n", handle(), low_32_bits(data), static_cast<unsigned>(size));
    // Holds for the latest call only: set when the write cannot go on until the peer's data
    // arrives, so waiting for a writable socket would not help.
    write_wants_read_ = false;
    if (!after_handshake())
        return -EPROTO;
    // SSL_get_error also looks at this thread's error queue, where an old entry would make a mere
    // wait look like a failure.
    ERR_clear_error();
    if (size == 0)
        return 0;
    if (!SSL_is_init_finished(ssl_))
    {
        int handshake = finish_handshake_before_write();
        if (handshake < 0)
            return handshake;
    }
    // An interrupted SSL_write has to be repeated with the same length. If 1000 bytes had to wait
    // and the caller now offers 5000, 1000 are tried again and the rest is left for a later call;
    // offering fewer than 1000 breaks the assertion.
    ESL_ASSERT(write_retry_size_ <= size);
    size_t attempt = write_retry_size_ ? write_retry_size_ : size;
    ESL_INT64 start = get_ms_clock();
    // Cleared so that a value found afterwards comes from this call; syscall_failure() reads 0 as
    // the end of the connection.
    errno = 0;
    int ret = SSL_write(ssl_, data, as_int_size(attempt));
    ESL_DEBUG_PRINT(4, "SSL.%d, SSL_write() return %d in %u ms\n", handle(), ret,
                    static_cast<unsigned>(get_ms_clock() - start));
    if (ret <= 0)
        return write_failed(ret, attempt);
    if (!after_handshake())
        return -EPROTO;
    ESL_DEBUG_PRINT(4, "SSL.%d, write() written %d bytes\n", handle(), ret);
    // The pending length is settled even if fewer bytes than attempted were taken; the caller
    // continues from the returned count.
    write_retry_size_ = 0;
    return ret;
}

// SSL_write would send its data in the same call that ends the handshake,
// before the verifier could refuse a peer that sent no certificate: the
// handshake runs on its own first, so nothing is written to an unchecked peer.
int SSL_TCP_Socket::finish_handshake_before_write()
{
    errno = 0;
    int ret = SSL_do_handshake(ssl_);
    if (ret == 1)
        return after_handshake() ? 0 : -EPROTO;
    // Saved before SSL_get_error and logging can change it.
    int saved_errno = errno;
    switch (SSL_get_error(ssl_, ret))
    {
    case SSL_ERROR_WANT_READ: write_wants_read_ = true; return -EAGAIN;
    case SSL_ERROR_WANT_WRITE:
    case SSL_ERROR_WANT_X509_LOOKUP: return -EAGAIN;
    default: return hard_failure(ret, saved_errno, "write", 2);
    }
}

int SSL_TCP_Socket::write_failed(int ret, size_t attempt)
{
    int saved_errno = errno;
    switch (SSL_get_error(ssl_, ret))
    {
    case SSL_ERROR_WANT_READ:
        ESL_DEBUG_PRINT(4, "SSL.%d, write() WANT READ\n", handle());
        write_wants_read_ = true;
        // Remembers the length for the next write(); on a repeated wait it is already set to the
        // same value.
        if (!write_retry_size_)
            write_retry_size_ = attempt;
        return -EAGAIN;
    case SSL_ERROR_WANT_WRITE:
        ESL_DEBUG_PRINT(4, "SSL.%d, write() WANT WRITE\n", handle());
        if (!write_retry_size_)
            write_retry_size_ = attempt;
        return -EAGAIN;
    case SSL_ERROR_WANT_X509_LOOKUP:
        ESL_DEBUG_PRINT(4, "SSL.%d, write() WANT X.509 lookup\n", handle());
        return -EAGAIN;
    default: return hard_failure(ret, saved_errno, "write", 2);
    }
}

void SSL_TCP_Socket::enable_read_ahead()
{
    // OpenSSL may then take more from the socket than the record it is working on. Such bytes no
    // longer make the descriptor readable, so has_pending_input() has to be asked as well.
    SSL_set_read_ahead(ssl_, 1);
}

bool SSL_TCP_Socket::has_pending_input() const
{
    // Also true for a record that is buffered but incomplete, so a read() after it can still
    // return -EAGAIN.
    return SSL_has_pending(ssl_) == 1;
}

int SSL_TCP_Socket::read(void* buffer, size_t size)
{
    ESL_DEBUG_PRINT(3, "SSL.%d, read(0x%08x, %u)\n", handle(), low_32_bits(buffer), static_cast<unsigned>(size));
    read_wants_write_ = false;
    if (!after_handshake())
        return -EPROTO;
    ERR_clear_error();
    // An empty read would look like the peer's close.
    if (size == 0)
        return -EINVAL;
    errno = 0;
    int ret = SSL_read(ssl_, buffer, as_int_size(size));
    ESL_DEBUG_PRINT(4, "SSL.%d, SSL_read() return %d\n", handle(), ret);
    if (ret <= 0)
        return read_failed(ret);
    // This SSL_read may itself have finished the handshake; if the peer is then refused, the bytes
    // just read are not reported.
    if (!after_handshake())
        return -EPROTO;
    ESL_DEBUG_PRINT(4, "SSL.%d, read() got %d bytes\n", handle(), ret);
    return ret;
}

int SSL_TCP_Socket::read_failed(int ret)
{
    int saved_errno = errno;
    switch (SSL_get_error(ssl_, ret))
    {
    case SSL_ERROR_WANT_READ: ESL_DEBUG_PRINT(4, "SSL.%d, read() WANT READ\n", handle()); return -EAGAIN;
    case SSL_ERROR_WANT_WRITE:
        ESL_DEBUG_PRINT(4, "SSL.%d, read() WANT WRITE\n", handle());
        read_wants_write_ = true;
        return -EAGAIN;
    case SSL_ERROR_WANT_X509_LOOKUP: return -EAGAIN;
    // The peer's close alert is the orderly end and the one case where read() returns 0; a TCP
    // close without it gives -ENOTCONN.
    case SSL_ERROR_ZERO_RETURN:
        ESL_DEBUG_PRINT(2, "SSL.%d, read() connection has been closed by peer\n", handle());
        shutdown();
        return 0;
    default: return hard_failure(ret, saved_errno, "read", 1);
    }
}

// A failure no retry cures: the transport's, with the errno the TLS call left,
// or the TLS layer's own.
int SSL_TCP_Socket::hard_failure(int ret, int saved_errno, const char* operation, int log_level)
{
    const int error = SSL_get_error(ssl_, ret);
    if (error != SSL_ERROR_SYSCALL)
        return fatal_failure(error, operation, log_level);
    // Put back because syscall_failure() takes the cause from errno, which may have changed since
    // the TLS call.
    errno = saved_errno;
    return syscall_failure(ret, operation, log_level);
}

// The transport failed under TLS: the end of the TCP connection, a transient
// condition, or a system error.
int SSL_TCP_Socket::syscall_failure(int ret, const char* operation, int log_level)
{
    int error = errno;
    // A queued OpenSSL error outweighs errno and makes this a TLS failure; the call also empties
    // the queue.
    if (ossl_log_errors(0, nullptr))
        return -EPROTO;
    // No error was recorded, so the connection simply ended.
    if (ret == 0 || error == 0)
    {
        ESL_DEBUG_PRINT(2, "SSL.%d, %s() got EOF...\n", handle(), operation);
        return -ENOTCONN;
    }
    // An interrupted call is reported as a wait, so callers have one code for trying again.
    if (error == EAGAIN || error == EINTR)
        return -EAGAIN;
    ESL_DEBUG_PRINT(log_level, "SSL.%d, %s() error: %d '%s'\n", handle(), operation, error, std::strerror(error));
    // For example, a reset by the peer comes back as -ECONNRESET.
    return -error;
}

// A broken TLS session never recovers, so no code here means "try again".
int SSL_TCP_Socket::fatal_failure(int error, const char* operation, int log_level)
{
    if (error == SSL_ERROR_SSL && is_unexpected_eof())
    {
        // Dropped without logging, as a peer that just goes away is no TLS fault; the code matches
        // the plain end of connection in syscall_failure().
        ERR_clear_error();
        ESL_DEBUG_PRINT(2, "SSL.%d, %s() got EOF...\n", handle(), operation);
        return -ENOTCONN;
    }
    int saved_errno = errno;
    ESL_DEBUG_PRINT(log_level, "SSL.%d, %s() error %d (errno?:%d '%s')\n", handle(), operation, error, saved_errno,
                    std::strerror(saved_errno));
    // Logs the queued details and leaves the queue empty for other connections on this thread.
    ossl_log_errors(0, nullptr);
    return -EPROTO;
}
