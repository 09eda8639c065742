/*
 * Checks SSL_TCP_Socket over real loopback connections, against a second SSL_TCP_Socket in the
 * same process or against the openssl tool. The fixture builds a Side for each role, connects two
 * descriptors through its listener and lets pump or read_from move the bytes. The handshake runs
 * inside these reads and writes, so a client that refuses its peer reports -EPROTO from a write.
 * Pins live in pins_folder_, which client_side puts into the settings, so the folder must be
 * chosen before the client side is made. Tests that need a pin first complete an exchange and then
 * connect another server to the same address.
 */
#include <cerrno>
#include <cstring>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <latch>
#include <memory>
#include <openssl/pem.h>
#include <poll.h>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "esl/esl_exception.h"
#include "esl/esl_settings_file.h"
#include "net/ms_clock.h"
#include "qjnet/tls/ossl_params_provider.h"
#include "qjnet/tls/ssl_ctx_factory.h"
#include "qjnet/tls/ssl_tcp_socket.h"
#include "qjnet/tls/tls_peer_verifier.h"
#include "qjnet/tls/tls_pin_store.h"
#include "child_process.h"
#include "common/wait_until.h"
#include "test_pki_suite.h"
#include "tls_loopback.h"

namespace {

// SSL_CTX is reference-counted and SSL_new takes a reference of its own, so freeing the context of
// a Side does not pull it from under a connection made with it.
struct Ctx_Free
{
    void operator()(SSL_CTX* ctx) const { SSL_CTX_free(ctx); }
};
using Ctx_Ptr = std::unique_ptr<SSL_CTX, Ctx_Free>;

// What one end of a connection is made from. The context is built from the settings, so these are
// filled in first.
struct Side
{
    TLS_Settings settings;
    Ctx_Ptr context;
};

// Owns both ends of one TCP connection; a test may reset one of them to close it while the other
// lives on.
struct Connection
{
    std::unique_ptr<SSL_TCP_Socket> client;
    std::unique_ptr<SSL_TCP_Socket> server;
};

bool contains(const ESL_String& text, const char* part)
{
    return std::strstr(text.c_str(), part) != nullptr;
}

ESL_String certificate_fingerprint(const std::string& pem_file)
{
    // A file that cannot be opened or parsed leaves certificate null. The text returned then
    // cannot equal a pin, which starts with "SHA256:", so a comparison fails and does not crash.
    std::unique_ptr<BIO, decltype(&BIO_free)> in(BIO_new_file(pem_file.c_str(), "r"), &BIO_free);
    std::unique_ptr<X509, decltype(&X509_free)> certificate(
        in ? PEM_read_bio_X509(in.get(), nullptr, nullptr, nullptr) : nullptr, &X509_free);
    return certificate ? TLS_Peer_Verifier::fingerprint(certificate.get()) : ESL_String("<unreadable>");
}

// The listener keeps its port for a whole test, so all connections made through it go to one
// address and meet the same pin. The certificates are shared by the suite, the pins folder is not.
class SSL_TCP_Socket_Loopback : public Test_PKI_Suite
{
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running, so the tests can take the
        // certificates and the port as given.
        ASSERT_TRUE(pki_->ok) << "the openssl tool could not make the test certificates";
        ASSERT_NE(0, listener_.port());
        OsslParamsProvider::instance()->init(1);
        // Named after the test, so that a pin left by one test cannot decide the outcome of
        // another that happens to get the same port.
        pins_folder_ = pki_->folder + "/pins-" + ::testing::UnitTest::GetInstance()->current_test_info()->name();
        // The last refusal is kept outside any single socket and would otherwise carry over from
        // an earlier test.
        TLS_Peer_Verifier::clear_last_refusal();
    }

    Side server_side(const std::string& cert, const std::string& key)
    {
        Side side;
        side.settings.cert_file = cert.c_str();
        side.settings.key_file = key.c_str();
        side.context.reset(create_CTX_inst(side.settings));
        return side;
    }

    // With no certificate to show, this server can only agree on a suite that authenticates
    // nobody; a client that does not offer one shares no cipher with it.
    Side anonymous_server_side()
    {
        Side side;
        side.settings.anonymous_only = true;
        side.context.reset(create_CTX_inst(side.settings));
        return side;
    }

    // With a CA file the client judges a certificate by its chain and name; without one it pins
    // the first certificate seen at an address. The pins folder is taken from pins_folder_ at the
    // moment of the call.
    Side client_side(const std::string& ca_file = "", bool allow_anonymous = false)
    {
        Side side;
        side.settings.settings_folder = pins_folder_.c_str();
        side.settings.ca_file = ca_file.c_str();
        side.settings.allow_anonymous = allow_anonymous;
        side.context.reset(create_CTX_inst(side.settings));
        return side;
    }

    Connection connect(const Side& server, const Side& client)
    {
        Connection connection;
        int client_fd = -1;
        int server_fd = -1;
        // Only TCP is connected here. The handshake waits for the first write or read, which lets
        // one thread create both sockets one after the other.
        EXPECT_TRUE(listener_.connect_pair(client_fd, server_fd));
        // From here on the sockets own the descriptors and close them when they are destroyed.
        connection.client.reset(new SSL_TCP_Socket(client_fd, false, client.context.get(), client.settings));
        connection.server.reset(new SSL_TCP_Socket(server_fd, true, server.context.get(), server.settings));
        return connection;
    }

    // A greeting up and a reply down; true when both arrived intact.
    bool exchange(Connection& connection)
    {
        // On a fresh connection this first pump also carries the handshake, so it is here that the
        // client verifies the certificate and, without a CA file, pins it.
        Pump_Result up = pump(*connection.client, *connection.server, "HELLO from the viewer");
        Pump_Result down = pump(*connection.server, *connection.client, "reply from the QJ system");
        return up.received == "HELLO from the viewer" && down.received == "reply from the QJ system";
    }

    std::string peer_address() const { return "127.0.0.1:" + std::to_string(listener_.port()); }

    // True when the address has a pin; the pins must be readable.
    bool pinned_at(const std::string& address, ESL_String& pinned) const
    {
        ESL_String problem;
        const TLS_Pin_Store::Lookup found =
            TLS_Pin_Store(pins_folder_.c_str()).lookup(address.c_str(), pinned, problem);
        // Unreadable pins are a failure of their own; the bool alone would make them look like an
        // address without a pin.
        EXPECT_NE(TLS_Pin_Store::Lookup::unreadable, found) << problem.c_str();
        return found == TLS_Pin_Store::Lookup::found;
    }

    Loopback_Listener listener_;
    std::string pins_folder_;
};

// The second connection shows the same certificate at the same address, so it is judged against
// the pin that the first one left.
TEST_F(SSL_TCP_Socket_Loopback, PinsTheFirstCertificateAndAcceptsItAgain)
{
    Side server = server_side(pki_->first_cert, pki_->first_key);
    Side client = client_side();
    Connection first = connect(server, client);
    ASSERT_TRUE(exchange(first));
    EXPECT_STREQ(peer_address().c_str(), first.client->peer_text().c_str());

    ESL_String pinned;
    ASSERT_TRUE(pinned_at(peer_address(), pinned));
    // The pin carries the name of its hash in front; 7 is the length of "SHA256:".
    EXPECT_EQ(0, std::strncmp("SHA256:", pinned.c_str(), 7));

    Connection again = connect(server, client);
    EXPECT_TRUE(exchange(again));
    EXPECT_TRUE(again.client->verification_error().empty());
}

TEST_F(SSL_TCP_Socket_Loopback, RefusesAChangedCertificateWithAClearError)
{
    // One client side serves both connections, so the second server meets the pin made with the
    // first.
    Side client = client_side();
    Side first_server = server_side(pki_->first_cert, pki_->first_key);
    Connection first = connect(first_server, client);
    ASSERT_TRUE(exchange(first));
    ESL_String pinned;
    pinned_at(peer_address(), pinned);

    Side changed_server = server_side(pki_->second_cert, pki_->second_key);
    Connection changed = connect(changed_server, client);
    // The client refuses during the handshake, before it sends any application data: the writer
    // gets the error and the reader no bytes.
    Pump_Result result = pump(*changed.client, *changed.server, "must not arrive");
    EXPECT_EQ(-EPROTO, result.writer_error);
    EXPECT_TRUE(result.received.empty());
    // The alert may still be on its way when the pump stops.
    if (result.reader_error == 0 && result.received.empty() && !result.reader_saw_close)
        result = read_from(*changed.server, 1);
    EXPECT_NE(0, result.reader_error) << "the accepting side sees the handshake fail";
    ESL_String error = changed.client->verification_error();
    EXPECT_TRUE(contains(error, "has changed")) << error.c_str();
    EXPECT_TRUE(contains(error, peer_address().c_str())) << error.c_str();
    // The same words can be had without the socket, through the static last_refusal.
    EXPECT_STREQ(error.c_str(), TLS_Peer_Verifier::last_refusal().c_str());
    EXPECT_EQ(-EPROTO, changed.client->write("x", 1)) << "a refused connection stays refused";

    ESL_String still;
    pinned_at(peer_address(), still);
    EXPECT_STREQ(pinned.c_str(), still.c_str()) << "the refusal keeps the first pin";
}

// Two first connections to one address at once, to two different
// certificates (one of them a man in the middle): only one certificate is
// ever trusted there, whichever connection pins first.
TEST_F(SSL_TCP_Socket_Loopback, TwoFirstConnectionsAtOnceTrustOnlyTheCertificatePinnedFirst)
{
    constexpr int rounds = 20;
    // The server contexts hold nothing that a round changes, so they are made once; the client
    // side has to follow the folder of each round.
    Side servers[2] = {server_side(pki_->first_cert, pki_->first_key),
                       server_side(pki_->second_cert, pki_->second_key)};
    for (int round = 0; round < rounds; ++round)
    {
        SCOPED_TRACE("round " + std::to_string(round));
        // The suffixes add up (-0, then -0-1, then -0-1-2), so every round begins in a folder
        // without pins. client_side must come after this line to pick up the new name.
        pins_folder_ += "-" + std::to_string(round);
        Side client = client_side();
        // Both connections go to the listener's one port, so they compete for the same pin.
        Connection connections[2] = {connect(servers[0], client), connect(servers[1], client)};
        bool exchanged[2] = {false, false};
        std::latch both(2);
        const auto run = [&](int i) {
            // Holds each thread until the other has arrived, so that the two handshakes overlap.
            // Each thread writes only its own element of exchanged, and the join below makes the
            // other's result visible.
            both.arrive_and_wait();
            exchanged[i] = exchange(connections[i]);
        };
        std::thread other(run, 1);
        run(0);
        other.join();

        ASSERT_NE(exchanged[0], exchanged[1]) << "exactly one of the certificates is trusted";
        // The index of the winner; 1 - trusted is the loser. With exchanged {false, true}, trusted
        // is 1, the pin must be that of second_cert, and the refusal is read from connection 0.
        const int trusted = exchanged[0] ? 0 : 1;
        ESL_String pinned;
        ASSERT_TRUE(pinned_at(peer_address(), pinned));
        EXPECT_STREQ(certificate_fingerprint(trusted == 0 ? pki_->first_cert : pki_->second_cert).c_str(),
                     pinned.c_str());
        const ESL_String error = connections[1 - trusted].client->verification_error();
        EXPECT_TRUE(contains(error, "has changed")) << error.c_str();
        // Ends at the first round that fails, so one fault is not reported twenty times.
        if (::testing::Test::HasFailure())
            break;
    }
}

TEST_F(SSL_TCP_Socket_Loopback, TrustsOnlyCertificatesThatChainToTheCaFile)
{
    Side client = client_side(pki_->ca_cert);
    Side signed_server = server_side(pki_->signed_cert, pki_->signed_key);
    Connection good = connect(signed_server, client);
    EXPECT_TRUE(exchange(good));
    ESL_String pinned;
    EXPECT_FALSE(pinned_at(peer_address(), pinned)) << "with a CA file nothing is pinned";

    Side self_signed = server_side(pki_->first_cert, pki_->first_key);
    Connection bad = connect(self_signed, client);
    Pump_Result result = pump(*bad.client, *bad.server, "must not arrive");
    EXPECT_EQ(-EPROTO, result.writer_error);
    EXPECT_TRUE(result.received.empty());
    EXPECT_TRUE(contains(bad.client->verification_error(), "not trusted by the CA file"))
        << bad.client->verification_error().c_str();
}

TEST_F(SSL_TCP_Socket_Loopback, AnonymousSuiteOnlyWhenTheClientAllowsIt)
{
    Side server = anonymous_server_side();
    Side strict_client = client_side();
    Connection refused = connect(server, strict_client);
    Pump_Result result = pump(*refused.client, *refused.server, "must not arrive");
    EXPECT_TRUE(result.received.empty());
    // The server is the one to break off here, as it finds no cipher in common, so the error is
    // looked for on the reading side and not on the writing side as with a refused certificate.
    EXPECT_EQ(-EPROTO, result.reader_error) << "no shared cipher";

    Side opted_in = client_side("", true);
    Connection anonymous = connect(server, opted_in);
    EXPECT_TRUE(exchange(anonymous));
    // ADH is Diffie-Hellman without authentication: the name shows that no certificate took part
    // in this connection.
    EXPECT_STREQ("ADH-AES256-SHA256", anonymous.client->cipher_name());
}

// What the peer's refusal must show: the login the client tried to send
// never arrives, and the reason names what was expected.
void expect_refused_before_any_byte(Connection& connection, const std::vector<const char*>& reason_parts)
{
    // This write starts the handshake, so the login is handed to the client's TLS layer before the
    // peer is verified. It may leave only after that, which is why both the writer's error and the
    // reader's bytes are checked.
    Pump_Result result = pump(*connection.client, *connection.server, "LOGIN user password");
    EXPECT_EQ(-EPROTO, result.writer_error);
    EXPECT_TRUE(result.received.empty()) << "the password must not reach the peer";
    const ESL_String error = connection.client->verification_error();
    // Each part is searched for on its own, in any order, so a caller can give a few telling words
    // or a whole sentence.
    for (const char* part : reason_parts)
        EXPECT_TRUE(contains(error, part)) << "'" << part << "' missing in: " << error.c_str();
}

TEST_F(SSL_TCP_Socket_Loopback, InCaModeTheCertificateMustNameTheAddressGiven)
{
    Side client = client_side(pki_->ca_cert);
    // Signed by the same CA, so the chain is good and only the name "other.test" can cause the
    // refusal.
    Side other_name = server_side(pki_->other_name_cert, pki_->other_name_key);
    Connection by_address = connect(other_name, client);
    expect_refused_before_any_byte(by_address, {"other.test", "not for 127.0.0.1", peer_address().c_str()});

    // The name the user typed counts, not the address it resolved to.
    TLS_Settings::set_peer_name("127.0.0.1", "qj.test");
    Connection by_name = connect(other_name, client);
    expect_refused_before_any_byte(by_name, {"issued for other.test, not for qj.test"});
    Side right_name = server_side(pki_->signed_cert, pki_->signed_key);
    Connection named = connect(right_name, client);
    EXPECT_TRUE(exchange(named)) << named.client->verification_error().c_str();
    // Back to no typed name. The setting is static, so it would otherwise reach into later tests
    // of this process; by_ip below then relies on the certificate's entry for IP 127.0.0.1.
    TLS_Settings::set_peer_name("127.0.0.1", "");

    Connection by_ip = connect(right_name, client);
    EXPECT_TRUE(exchange(by_ip)) << by_ip.client->verification_error().c_str();
}

TEST_F(SSL_TCP_Socket_Loopback, AnonymousPeerRefusedWhereACertificateIsExpected)
{
    Side anonymous_server = anonymous_server_side();
    Side opted_in = client_side("", true);
    // An address with neither pin nor CA: allowed, with nothing pinned.
    Connection unknown = connect(anonymous_server, opted_in);
    EXPECT_TRUE(exchange(unknown));
    ESL_String pinned;
    EXPECT_FALSE(pinned_at(peer_address(), pinned));

    // The server side is a temporary that ends with this statement; its context lives on through
    // the reference held by the connection's SSL.
    Connection pinning = connect(server_side(pki_->first_cert, pki_->first_key), opted_in);
    ASSERT_TRUE(exchange(pinning));
    // The same client took this anonymous server a moment ago. Only the pin made in between turns
    // the answer into a refusal.
    Connection pinned_address = connect(anonymous_server, opted_in);
    expect_refused_before_any_byte(pinned_address, {"anonymous", peer_address().c_str(), "is pinned"});

    // allow_anonymous is set here too: a CA file outranks it just as a pin does.
    Side ca_client = client_side(pki_->ca_cert, true);
    Connection ca_mode = connect(anonymous_server, ca_client);
    expect_refused_before_any_byte(ca_mode, {"anonymous", "CA file"});
}

// Pins that went bad after the start may still hold the address's pin: an
// anonymous peer the user allowed does not pass for the pinned system there,
// nor does a certificate seen first, and the refusal names the file and why.
TEST_F(SSL_TCP_Socket_Loopback, PinsThatCannotBeReadRefuseEveryPeer)
{
    const struct
    {
        const char* form;
        // Gets the pins folder and the pins file in it. Some forms replace or enlarge the file,
        // others change the mode of the folder.
        std::function<void(const std::string& folder, const std::string& pins)> spoil;
        std::string reason; // %s: the folder
    } forms[] = {
        {"a folder in its place",
         [](const std::string&, const std::string& pins) {
             ::unlink(pins.c_str());
             ::mkdir(pins.c_str(), 0700);
         },
         "Is a directory"},
        {"grown past 1 MiB with the pin kept",
         [](const std::string&, const std::string& pins) {
             // Appending leaves the real pin intact at the front. The run of f alone is max_bytes
             // long, so together with the text around it the file must exceed the limit.
             std::ofstream(pins, std::ios::app)
                 << "10.9.9.9:7505 SHA256:" << std::string(ESL_Settings_File::max_bytes, 'f') << "\n";
         },
         "Larger than 1 MiB, the most a settings file may hold"},
        {"a named pipe",
         [](const std::string&, const std::string& pins) {
             ::unlink(pins.c_str());
             ::mkfifo(pins.c_str(), 0600);
         },
         "Not a regular file: a named pipe (FIFO)"},
        {"a link to nothing",
         [](const std::string& folder, const std::string& pins) {
             ::unlink(pins.c_str());
             ::symlink((folder + "/gone").c_str(), pins.c_str());
         },
         "A symbolic link to '%s/gone', which does not exist"},
        {"in a folder others may write to",
         [](const std::string& folder, const std::string&) { ::chmod(folder.c_str(), 0770); },
         "the pin folder '%s' is open to group or others (mode 0770)"},
        {"removed from a folder others may write to",
         [](const std::string& folder, const std::string& pins) {
             ::chmod(folder.c_str(), 0770);
             ::unlink(pins.c_str());
         },
         "the pin folder '%s' is open to group or others (mode 0770)"},
    };
    Side anonymous_server = anonymous_server_side();
    Side other_server = server_side(pki_->second_cert, pki_->second_key);
    // The starting name is kept so that the folders become -0, -1, -2 and so on. Each form needs a
    // new one, since the form before it leaves its folder spoiled.
    const std::string first_folder = pins_folder_;
    for (size_t i = 0; i < std::size(forms); ++i)
    {
        SCOPED_TRACE(forms[i].form);
        pins_folder_ = first_folder + "-" + std::to_string(i);
        Side client = client_side("", true);
        Connection pinning = connect(server_side(pki_->first_cert, pki_->first_key), client);
        // Writes a good pin first, so there is a file to spoil, and shows that this client worked
        // until then.
        ASSERT_TRUE(exchange(pinning));
        const std::string pins = pins_folder_ + "/" + TLS_Pin_Store::file_name;
        // The client side was made before this and is used again after it, so the refusals below
        // show that the pins are looked at anew and not only when the context is made.
        forms[i].spoil(pins_folder_, pins);

        std::string reason = forms[i].reason;
        // Puts the folder in place of the "%s"; a reason without one, such as "Is a directory",
        // stays as it is.
        if (const size_t at = reason.find("%s"); at != std::string::npos)
            reason.replace(at, 2, pins_folder_);
        // The whole sentence is compared, so a change to the wording of the refusal has to be made
        // here as well.
        const std::string words = "The certificate pins '" + pins + "' cannot be read: " + reason +
                                  ". The connection to the QJ system at " + peer_address() + " was refused.";
        Connection anonymous = connect(anonymous_server, client);
        expect_refused_before_any_byte(anonymous, {words.c_str()});
        // Not an anonymous peer but one with an unknown certificate: it must not be pinned as if
        // the address were new.
        Connection first_seen = connect(other_server, client);
        expect_refused_before_any_byte(first_seen, {words.c_str()});
        if (::testing::Test::HasFailure())
            break;
    }
}

// Whoever may write to a folder above the pins (one open to others, not
// sticky) can rename the pin folder away without any right on it: the pins
// gone that way say nothing, and an anonymous peer on the pinned address,
// or a certificate seen first, stays refused, the words naming the open
// folder, whether the pins are still in place or moved away.
TEST_F(SSL_TCP_Socket_Loopback, PinsUnderAFolderOthersMayWriteToRefuseEveryPeer)
{
    const std::string open_folder = pins_folder_;
    // The pins lie one level deeper than in the other tests, so the mode of the parent can change
    // while that of the pin folder stays as it was.
    pins_folder_ = open_folder + "/QJ Settings";
    Side anonymous_server = anonymous_server_side();
    Side client = client_side("", true);
    Connection pinning = connect(server_side(pki_->first_cert, pki_->first_key), client);
    ASSERT_TRUE(exchange(pinning));
    Connection pinned_address = connect(anonymous_server, client);
    // While the parent is still private the refusal comes from the pin itself. The words further
    // down blame the folder, so the two causes can be told apart.
    expect_refused_before_any_byte(pinned_address, {"anonymous", "is pinned"});

    ASSERT_EQ(0, ::chmod(open_folder.c_str(), 0777));
    // Built once for both passes: the refusal must name the pins by their configured path even
    // after the folder has been moved away.
    const std::string words = "The certificate pins '" + pins_folder_ + "/" + TLS_Pin_Store::file_name +
                              "' cannot be read: the pin folder '" + pins_folder_ + "' lies in '" + open_folder +
                              "', which group or others may write to (mode 0777). The connection to the QJ system "
                              "at " +
                              peer_address() + " was refused.";
    Side other_server = server_side(pki_->second_cert, pki_->second_key);
    // The order counts, as the second pass renames the folder and nothing puts it back.
    for (const char* pins_are : {"in place", "moved away"})
    {
        SCOPED_TRACE(pins_are);
        if (std::string(pins_are) == "moved away")
            ASSERT_EQ(0, ::rename(pins_folder_.c_str(), (open_folder + "/moved").c_str()));
        Connection anonymous = connect(anonymous_server, client);
        expect_refused_before_any_byte(anonymous, {words.c_str()});
        Connection first_seen = connect(other_server, client);
        expect_refused_before_any_byte(first_seen, {words.c_str()});
    }
}

TEST_F(SSL_TCP_Socket_Loopback, TcpCloseWithoutCloseNotifyIsEndOfFile)
{
    Side server = server_side(pki_->first_cert, pki_->first_key);
    Side client = client_side();
    Connection connection = connect(server, client);
    // Completes the handshake first, so that the close below meets an established connection and
    // not a half-made one.
    ASSERT_TRUE(exchange(connection));
    connection.server.reset(); // sends no close alert
    Pump_Result result = read_from(*connection.client, 1);
    // The bare end of the TCP stream is reported as -ENOTCONN and not as a protocol error;
    // reader_saw_close is kept for a real close alert.
    EXPECT_EQ(-ENOTCONN, result.reader_error);
    EXPECT_FALSE(result.reader_saw_close);
}

// Fills the kernel buffers with the reader idle until a write would block.
size_t fill_until_would_block(SSL_TCP_Socket& writer, const std::string& block)
{
    // Counts the bytes of the writes that finished; the blocked one is left out and must be
    // repeated by the caller. A result of 0 means failure: a write error, or no blocking within
    // 100000 writes. Callers therefore assert that it is above 0.
    size_t written = 0;
    for (int i = 0; i < 100000; ++i)
    {
        int n = writer.write(block.data(), block.size());
        if (n == -EAGAIN)
            return written;
        if (n < 0)
            return 0;
        written += static_cast<size_t>(n);
    }
    return 0;
}

TEST_F(SSL_TCP_Socket_Loopback, WouldBlockWriteIsRepeatedAndEveryByteArrives)
{
    Side server = server_side(pki_->first_cert, pki_->first_key);
    Side client = client_side();
    Connection connection = connect(server, client);
    ASSERT_TRUE(exchange(connection));

    std::string block(65536, 'x');
    for (size_t i = 0; i < block.size(); ++i)
        block[i] = static_cast<char>('a' + i % 23);
    size_t before = fill_until_would_block(*connection.client, block);
    ASSERT_GT(before, 0u);
    // The write waits for room in the socket and not for input from the peer, so a caller has to
    // wait until the socket is writable.
    EXPECT_FALSE(connection.client->write_wants_read());

    // Repeat the same write while the reader drains, as the tunnel does.
    size_t total = 0;
    // A bound for the loop: if the write never gets through, n is still -EAGAIN and the assertion
    // after the loop fails, where the test would otherwise hang.
    const ESL_INT64 deadline = get_ms_clock() + kHangBoundMs;
    int n = -EAGAIN;
    while (n == -EAGAIN && get_ms_clock() < deadline)
    {
        char sink[65536];
        int got = connection.server->read(sink, sizeof(sink));
        if (got > 0)
            total += static_cast<size_t>(got);
        // The same buffer and the same size as in the blocked write: OpenSSL may already have
        // turned part of it into a record and expects the retry to carry the same data.
        n = connection.client->write(block.data(), block.size());
    }
    ASSERT_GT(n, 0);
    // The finished writes plus the repeated one. With before 2621440 and n 65536 that is 2686976;
    // if the loop drained 2000000 of them, read_from still has 686976 to fetch.
    size_t expected = before + static_cast<size_t>(n);
    Pump_Result rest = read_from(*connection.server, expected - total);
    EXPECT_EQ(expected, total + rest.received.size());
}

// The tunnel reads on while the TLS layer holds input and otherwise waits for
// the socket: input held back inside the layer, unannounced, would wait for
// data that may never come.
TEST_F(SSL_TCP_Socket_Loopback, InputInsideTheTlsLayerIsPendingUntilRead)
{
    Side server = server_side(pki_->first_cert, pki_->first_key);
    Side client = client_side();
    Connection connection = connect(server, client);
    ASSERT_TRUE(exchange(connection));
    // Read-ahead lets the TLS layer take more from the kernel than the current record needs, so
    // poll can stay silent although input is waiting in the layer.
    connection.server->enable_read_ahead();
    EXPECT_FALSE(connection.server->has_pending_input());

    // Records of up to 16 KiB read in smaller pieces: a small last record
    // comes into the TLS layer whole with the one before it, unread.
    for (size_t size : {size_t(16384 + 100), size_t(40000)})
    {
        // TLS puts at most 16384 bytes into a record: 16484 bytes fill one and leave 100 for a
        // second, while 40000 fill two and leave 7232 for a third.
        SCOPED_TRACE(size);
        std::string sent(size, '\0');
        for (size_t i = 0; i < sent.size(); ++i)
            sent[i] = static_cast<char>('a' + i % 23);
        for (size_t written = 0; written < sent.size();)
        {
            // Nobody reads until everything is written, so the kernel buffers have to take it all;
            // a write that would block fails the assertion.
            const int n = connection.client->write(sent.data() + written, sent.size() - written);
            ASSERT_GT(n, 0);
            written += static_cast<size_t>(n);
        }
        std::string received;
        bool held = false;
        // Smaller than a full record, which needs at least four reads (4 x 4128 = 16512), so input
        // stays behind in the layer between them.
        char piece[4128];
        while (received.size() < sent.size())
        {
            // Waiting on the socket is allowed only when the layer reports nothing. All bytes were
            // sent beforehand, so a poll that runs out means that input sits in the layer
            // unannounced.
            if (!connection.server->has_pending_input())
            {
                pollfd socket = {connection.server->handle(), POLLIN, 0};
                ASSERT_EQ(1, poll(&socket, 1, kHangBoundMs)) << "input held back after " << received.size() << " bytes";
            }
            const int n = connection.server->read(piece, sizeof piece);
            // The socket was readable but brought no complete record of data yet; the loop checks
            // and waits again.
            if (n == -EAGAIN)
                continue;
            ASSERT_GT(n, 0);
            received.append(piece, static_cast<size_t>(n));
            held = held || connection.server->has_pending_input();
        }
        EXPECT_TRUE(received == sent);
        // Shows that the layer did hold input at some point; without that the loop would not have
        // tested the case.
        EXPECT_TRUE(held);
        EXPECT_FALSE(connection.server->has_pending_input());
    }
}

TEST_F(SSL_TCP_Socket_Loopback, ShorterRepeatOfABlockedWriteIsFatal)
{
    Side server = server_side(pki_->first_cert, pki_->first_key);
    Side client = client_side();
    Connection connection = connect(server, client);
    ASSERT_TRUE(exchange(connection));
    std::string block(65536, 'y');
    ASSERT_GT(fill_until_would_block(*connection.client, block), 0u);
    // The death test runs the statement in a child process, so the abort does not end the suite.
    // The blocked write had 65536 bytes and the repeat offers 10, which breaks the condition
    // quoted here.
    EXPECT_DEATH(connection.client->write(block.data(), 10), "write_retry_size_ <= size");
}

TEST_F(SSL_TCP_Socket_Loopback, SharedContextServesBothSidesUntilShutdown)
{
    // One set of settings for both roles: the pins folder serves the connecting side, the
    // certificate and key the accepting side.
    TLS_Settings settings;
    settings.settings_folder = pins_folder_.c_str();
    settings.cert_file = pki_->first_cert.c_str();
    settings.key_file = pki_->first_key.c_str();
    // The current settings belong to the whole process, so they are kept here and put back at the
    // end. The new ones must be in place before init_library, as the sockets below are given no
    // context of their own.
    TLS_Settings saved = TLS_Settings::current();
    TLS_Settings::set_current(settings);
    SSL_TCP_Socket::init_library(false);

    int client_fd = -1;
    int server_fd = -1;
    ASSERT_TRUE(listener_.connect_pair(client_fd, server_fd));
    {
        // The inner scope destroys both sockets before the library is shut down.
        Connection connection;
        connection.client.reset(new SSL_TCP_Socket(client_fd, false));
        connection.server.reset(new SSL_TCP_Socket(server_fd, true));
        EXPECT_TRUE(exchange(connection));
        EXPECT_TRUE(connection.server->accept_side());
    }

    SSL_TCP_Socket::shutdown_library();
    ASSERT_TRUE(listener_.connect_pair(client_fd, server_fd));
    try
    {
        // With the shared context gone the constructor must throw; reaching the next line is the
        // failure.
        SSL_TCP_Socket orphan(client_fd, false);
        ADD_FAILURE() << "a socket without a context";
    }
    catch (const ESL_Exception& e)
    {
        EXPECT_STREQ("Failed to create SSL obj", e.message());
    }
    // close returns 0 only for a descriptor that is still open, so this shows that the failed
    // constructor did not close it.
    EXPECT_EQ(0, ::close(client_fd)) << "the descriptor stays with the caller";
    ::close(server_fd);
    TLS_Settings::set_current(saved);
}

TEST_F(SSL_TCP_Socket_Loopback, AcceptsTheStandardClientAndSeesItsCloseAlert)
{
    Side server = server_side(pki_->signed_cert, pki_->signed_key);
    // With -verify_return_error the tool breaks off when the chain does not verify, so a greeting
    // that arrives also shows that our certificate satisfied it.
    Child_Process s_client(
        {"openssl", "s_client", "-connect", peer_address(), "-CAfile", pki_->ca_cert, "-verify_return_error"});
    ASSERT_TRUE(s_client.started());
    int server_fd = listener_.accept_one();
    ASSERT_GE(server_fd, 0);
    SSL_TCP_Socket socket(server_fd, true, server.context.get(), server.settings);

    s_client.write_input("hello from s_client\n");
    // 20 is the length of the greeting with its line break.
    Pump_Result greeting = read_from(socket, 20);
    EXPECT_EQ("hello from s_client\n", greeting.received) << s_client.output();

    // At the end of its input s_client closes with a close alert.
    s_client.close_input();
    // Asks for one byte that will not come; the close alert must end the read, unlike the bare TCP
    // close tested above.
    Pump_Result end = read_from(socket, 1);
    EXPECT_TRUE(end.reader_saw_close) << "error " << end.reader_error;
    EXPECT_EQ(0, s_client.wait(kHangBoundMs)) << s_client.output();
}

TEST_F(SSL_TCP_Socket_Loopback, ConnectsToTheStandardServerAndPinsItsCertificate)
{
    // Port 0 lets the system choose a free port, which the test reads from the tool's output. With
    // -naccept 1 the server exits after one connection, so that the wait at the end can succeed.
    Child_Process s_server({"openssl", "s_server", "-accept", "127.0.0.1:0", "-naccept", "1", "-rev", "-cert",
                            pki_->first_cert, "-key", pki_->first_key});
    ASSERT_TRUE(s_server.started());
    const std::string accept_line = "ACCEPT 127.0.0.1:";
    ASSERT_TRUE(s_server.read_until(accept_line, kHangBoundMs)) << s_server.output();
    size_t at = s_server.output().find(accept_line);
    ASSERT_TRUE(s_server.read_until("\n", kHangBoundMs, at)) << s_server.output();
    int port = std::atoi(s_server.output().c_str() + at + accept_line.size());
    ASSERT_GT(port, 0) << s_server.output();

    int client_fd = connect_loopback(port);
    ASSERT_GE(client_fd, 0);
    Side client = client_side();
    SSL_TCP_Socket socket(client_fd, false, client.context.get(), client.settings);
    const ESL_INT64 deadline = get_ms_clock() + kHangBoundMs;
    int n = -EAGAIN;
    while (n == -EAGAIN && get_ms_clock() < deadline)
    {
        // The other end is a separate process, so pump cannot drive it. The write is repeated with
        // the same bytes until the handshake is through, with a short sleep to let the server
        // answer.
        n = socket.write("abc\n", 4);
        if (n == -EAGAIN)
            usleep(2000);
    }
    ASSERT_EQ(4, n);
    // The server answers each line reversed.
    Pump_Result reply = read_from(socket, 4);
    EXPECT_EQ("cba\n", reply.received) << s_server.output();
    // Must come before the wait, because the server exits only when its one connection has ended.
    socket.close();
    EXPECT_EQ(0, s_server.wait(kHangBoundMs)) << s_server.output();
    ESL_String pinned;
    // The address is put together by hand, as peer_address names the fixture's own listener and
    // not this server.
    EXPECT_TRUE(pinned_at("127.0.0.1:" + std::to_string(port), pinned));
}

} // namespace
