// The tunnel's trust in the peer without a CA file: the certificate seen on
// the first connection to an address is pinned, the same peer is trusted
// again, and another peer on the same address and port is refused.
#include <gtest/gtest.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "gate_answers.h"
#include "net/ip_addr.h"
#include "peer_over_tunnel.h"
#include "qjnet/server/qjn_srv.h"
#include "qjnet/tls/tls_peer_verifier.h"
#include "qjnet/tls/tls_pin_store.h"
#include "qjnet/tls/tls_settings.h"
#include "common/temp_folder.h"

namespace {

// The fingerprint of the certificate the peer made in its data folder.
std::string certificateFingerprint(const std::string& folder)
{
    FILE* file = std::fopen((folder + "/testpeer-cert.pem").c_str(), "r");
    if (!file)
        return {};
    X509* certificate = PEM_read_X509(file, nullptr, nullptr, nullptr);
    std::fclose(file);
    if (!certificate)
        return {};
    const std::string fingerprint = TLS_Peer_Verifier::fingerprint(certificate).c_str();
    X509_free(certificate);
    return fingerprint;
}

// Another connecting side, as a second viewer on the same machine would have.
std::unique_ptr<QJN_Srv> connectAnotherViewer(int port)
{
    auto viewer = std::make_unique<QJN_Srv>("pemtor:second_user", 10, nullptr, QJN_address_resolver(), 60000, 250000);
    const IP_Addr address = IP_Addr::v4(0x7F000001, static_cast<ESL_UINT16>(port));
    EXPECT_GE(viewer->new_QJN_tunnel_safe("qj:0", address, Peer_Over_Tunnel::tunnel_timeout_ms, nullptr), 0);
    return viewer;
}

class PinnedCertificateTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::string pattern = temporary_root() + "/pemtor-pins-XXXXXX";
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        folder_ = pattern;
        TLS_Peer_Verifier::clear_last_refusal();
    }

    void TearDown() override
    {
        TLS_Peer_Verifier::clear_last_refusal();
        if (!folder_.empty())
            std::filesystem::remove_all(folder_);
    }

    // A peer whose connecting side keeps its pins in pinsFolder, on the port
    // given (0: a free one).
    std::unique_ptr<Peer_Over_Tunnel> startPeer(const std::string& pinsFolder, int port)
    {
        return std::make_unique<Peer_Over_Tunnel>([&](Testpeer_Options& options) {
            options.tunnel_port = port;
            TLS_Settings::set_settings_folder(pinsFolder.c_str());
        });
    }

    std::string pinFor(const std::string& pinsFolder, int port) const
    {
        ESL_String pinned;
        ESL_String problem;
        const std::string address = "127.0.0.1:" + std::to_string(port);
        const TLS_Pin_Store::Lookup found = TLS_Pin_Store(pinsFolder.c_str()).lookup(address.c_str(), pinned, problem);
        EXPECT_NE(TLS_Pin_Store::Lookup::unreadable, found) << problem.c_str();
        return found == TLS_Pin_Store::Lookup::found ? pinned.c_str() : "";
    }

    std::string folder_;
};

TEST_F(PinnedCertificateTest, TrustsThePinnedPeerAgainAndRefusesAnotherOnItsAddress)
{
    const std::string pins = folder_ + "/pins";
    std::unique_ptr<Peer_Over_Tunnel> first = startPeer(pins, 0);
    ASSERT_TRUE(first->connected());
    ASSERT_TRUE(gateAnswers(first->viewer())) << TLS_Peer_Verifier::last_refusal().c_str();
    const int port = first->peer().tunnel_port();
    const std::string pinned = pinFor(pins, port);
    ASSERT_FALSE(pinned.empty()) << "the first connection pins the certificate";
    EXPECT_EQ(pinned, certificateFingerprint(first->folder()));

    std::unique_ptr<QJN_Srv> again = connectAnotherViewer(port);
    EXPECT_TRUE(gateAnswers(*again)) << "the pinned peer is trusted again: "
                                     << TLS_Peer_Verifier::last_refusal().c_str();
    again.reset();
    EXPECT_TRUE(TLS_Peer_Verifier::last_refusal().empty());

    // A new data folder makes a new certificate; the pins are keyed by address
    // and port, so the impostor takes over the first peer's port.
    first.reset();
    std::unique_ptr<Peer_Over_Tunnel> impostor = startPeer(pins, port);
    EXPECT_FALSE(gateAnswers(impostor->viewer()));
    const std::string refusal = TLS_Peer_Verifier::last_refusal().c_str();
    EXPECT_NE(refusal.find("127.0.0.1:" + std::to_string(port)), std::string::npos) << refusal;
    EXPECT_NE(refusal.find("has changed"), std::string::npos) << refusal;
    EXPECT_EQ(pinFor(pins, port), pinned) << "a refusal keeps the first pin";

    // Without the old pin the same peer is accepted: the refusal came from the pin.
    TLS_Settings::set_settings_folder((folder_ + "/fresh-pins").c_str());
    std::unique_ptr<QJN_Srv> fresh = connectAnotherViewer(port);
    EXPECT_TRUE(gateAnswers(*fresh));
    EXPECT_EQ(pinFor(folder_ + "/fresh-pins", port), certificateFingerprint(impostor->folder()));
    fresh.reset();
}

} // namespace
