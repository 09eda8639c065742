#include "peer_tls.h"

#include "qjnet/tls/ossl_params_provider.h"
#include "qjnet/tls/qjn_ssl_ctx.h"
#include "qjnet/tls/ssl_tcp_socket.h"
#include "qjnet/tls/tls_settings.h"

void Peer_TLS::start(const std::string& cert_path, const std::string& key_path)
{
    const bool anonymous = cert_path.empty();
    OsslParamsProvider::instance()->init(1);
    TLS_Settings settings = TLS_Settings::current();
    settings.cert_file = cert_path.c_str();
    settings.key_file = key_path.c_str();
    TLS_Settings::set_current(settings);
    SSL_TCP_Socket::init_library(anonymous);
    // A context built earlier in this process would still hold the old identity.
    __qjn_ssl_ctx__::instance()->recreate();
}
