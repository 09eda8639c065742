#include "peer_tls.h"

#include "qjnet/tls/ossl_params_provider.h"
#include "qjnet/tls/qjn_ssl_ctx.h"
#include "qjnet/tls/ssl_tcp_socket.h"
#include "qjnet/tls/tls_settings.h"

void Peer_TLS::start(const std::string& cert_path, const std::string& key_path)
{
    OsslParamsProvider::instance()->init(1);
    // Only what the accepting side uses: the viewer's "config.ini" and the
    // user's pins are not read, so neither can keep the peer from starting.
    TLS_Settings settings = TLS_Settings::current();
    settings.cert_file = cert_path.c_str();
    settings.key_file = key_path.c_str();
    settings.anonymous_only = cert_path.empty();
    SSL_TCP_Socket::init_library(settings);
    // A context built earlier in this process would still hold the old identity.
    __qjn_ssl_ctx__::instance()->recreate();
}
