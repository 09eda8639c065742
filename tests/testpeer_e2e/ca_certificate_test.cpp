// The tunnel's trust in the peer with a CA file: a certificate of that CA
// issued for another host name is refused before any call, and the refusal
// names both the certificate's name and the address given.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "gate_answers.h"
#include "peer_over_tunnel.h"
#include "qjnet/server/qjn_srv.h"
#include "qjnet/tls/tls_peer_verifier.h"
#include "qjnet/tls/tls_settings.h"
#include "test_pki.h"

namespace {

class CaCertificateTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(pki_.ok) << "the openssl tool could not make the test certificates";
        saved_ = TLS_Settings::current();
        TLS_Peer_Verifier::clear_last_refusal();
    }

    void TearDown() override
    {
        peer_.reset();
        TLS_Settings::set_current(saved_);
        TLS_Peer_Verifier::clear_last_refusal();
    }

    // A peer presenting the certificate given, to a side that trusts the test CA.
    void startPeer(const std::string& cert, const std::string& key)
    {
        peer_ = std::make_unique<Peer_Over_Tunnel>([&](Testpeer_Options& options) {
            options.cert_file = cert;
            options.key_file = key;
            TLS_Settings settings = TLS_Settings::current();
            settings.ca_file = pki_.ca_cert.c_str();
            TLS_Settings::set_current(settings);
        });
    }

    Test_PKI pki_;
    TLS_Settings saved_;
    std::unique_ptr<Peer_Over_Tunnel> peer_;
};

TEST_F(CaCertificateTest, PeerWithACertificateForAnotherNameIsRefused)
{
    startPeer(pki_.other_name_cert, pki_.other_name_key);
    EXPECT_FALSE(gateAnswers(peer_->viewer()));
    const std::string refusal = TLS_Peer_Verifier::last_refusal().c_str();
    EXPECT_NE(refusal.find("issued for other.test, not for 127.0.0.1"), std::string::npos) << refusal;
}

TEST_F(CaCertificateTest, PeerWithACertificateForItsAddressIsServed)
{
    startPeer(pki_.signed_cert, pki_.signed_key);
    EXPECT_TRUE(gateAnswers(peer_->viewer())) << TLS_Peer_Verifier::last_refusal().c_str();
}

} // namespace
