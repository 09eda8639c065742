#include "qjnet/tls/ssl_ctx_factory.h"

#include <openssl/core_names.h>
#include <openssl/ec.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include "esl/esl_assert.h"
#include "esl/esl_debug_group.h"
#include "esl/esl_exception.h"
#include "esl/esl_settings_file.h"
#include "qjnet/tls/openssl_error_log.h"
#include "qjnet/tls/ossl_params_provider.h"
#include "qjnet/tls/ssl_tracers.h"

ESL_DEBUG_GROUP(ssl_sock)

const char* const anonymous_cipher = "ADH-AES256-SHA256";

namespace {

// Private keys are never protected by a passphrase here; refusing keeps
// OpenSSL from prompting on the terminal.
int no_passphrase_callback(char*, int, int, void*)
{
    ESL_DEBUG_PRINT(4, "no_passphrase_callback\n");
    return -1;
}

// The RFC 7919 group ffdhe2048: a safe 2048-bit prime with generator 2.
EVP_PKEY* builtin_dh_group()
{
    EVP_PKEY_CTX* pctx = EVP_PKEY_CTX_new_from_name(nullptr, "DH", nullptr);
    EVP_PKEY* group = nullptr;
    char name[] = "ffdhe2048";
    OSSL_PARAM params[] = {OSSL_PARAM_construct_utf8_string(OSSL_PKEY_PARAM_GROUP_NAME, name, 0),
                           OSSL_PARAM_construct_end()};
    if (!pctx || EVP_PKEY_paramgen_init(pctx) <= 0 || EVP_PKEY_CTX_set_params(pctx, params) <= 0 ||
        EVP_PKEY_paramgen(pctx, &group) <= 0)
    {
        EVP_PKEY_free(group);
        group = nullptr;
    }
    EVP_PKEY_CTX_free(pctx);
    return group;
}

void set_builtin_dh(SSL_CTX* context)
{
    EVP_PKEY* group = builtin_dh_group();
    if (!group || !SSL_CTX_set0_tmp_dh_pkey(context, group))
    {
        EVP_PKEY_free(group);
        throw ESL_Exception("Couldn't set DH parameters");
    }
}

void set_protocol(SSL_CTX* context, const OsslParamsProvider& provider)
{
    if (provider.options())
        SSL_CTX_set_options(context, provider.options());
    // Received plaintext (a sign-in reply carries the database password) is
    // wiped once read instead of staying in the record buffer. What is sent
    // is encrypted in place, so the write buffer holds no plaintext.
    SSL_CTX_set_options(context, SSL_OP_CLEANSE_PLAINTEXT);
    if (!SSL_CTX_set_min_proto_version(context, provider.min_version()) ||
        !SSL_CTX_set_max_proto_version(context, provider.max_version()))
        throw ESL_Exception("SSL_CTX_set_proto_version failed");
    // The tunnel repeats a write from its queue, whose head may have moved.
    SSL_CTX_set_mode(context, SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
    SSL_CTX_set_default_passwd_cb(context, no_passphrase_callback);
    SSL_CTX_set_info_callback(context, ssl_state_logger);
}

void set_session_id_context(SSL_CTX* context)
{
    static const unsigned char session_id_context[7] = {'Y', 'O', 'R', 'V', 'E', 'L', 0};
    if (!SSL_CTX_set_session_id_context(context, session_id_context, sizeof(session_id_context)))
        throw ESL_Exception("SSL_CTX_set_session_id_context failed");
}

// The anonymous suite needs security level 0, which the context then has for
// every connection; the version bounds and cipher list still apply.
void set_ciphers(SSL_CTX* context, const OsslParamsProvider& provider, const TLS_Settings& settings)
{
    ESL_String list;
    if (settings.anonymous_only)
        list = anonymous_cipher;
    else if (settings.allow_anonymous)
        list = ESL_String::formatted("%s:%s", provider.cipher_list().c_str(), anonymous_cipher);
    else
        list = provider.cipher_list();
    bool anonymous = settings.anonymous_only || settings.allow_anonymous;
    if (anonymous)
    {
        SSL_CTX_set_security_level(context, 0);
        ESL_DEBUG_PRINT(0,
                        "WARNING: TLS cipher list '%s' offers the anonymous suite %s, which does not "
                        "authenticate the peer\n",
                        list.c_str(), anonymous_cipher);
    }
    if (!SSL_CTX_set_cipher_list(context, list.c_str()))
        throw ESL_Exception("SSL_CTX_set_cipher_list failed");
}

// The certificates and revocation lists of the CA file, taken from one
// reading through ESL_Settings_File: OpenSSL's own open would wait for ever on
// a named pipe and read a file of any size.
void load_ca_file(SSL_CTX* context, const char* path)
{
    const ESL_Settings_File file(path);
    file.require("the CA file");
    BIO* bio = BIO_new_mem_buf(file.text().data(), static_cast<int>(file.text().size()));
    STACK_OF(X509_INFO)* items = bio ? PEM_X509_INFO_read_bio(bio, nullptr, nullptr, nullptr) : nullptr;
    BIO_free(bio);
    X509_STORE* store = SSL_CTX_get_cert_store(context);
    int loaded = 0;
    for (int i = 0; i < sk_X509_INFO_num(items); ++i)
    {
        const X509_INFO* item = sk_X509_INFO_value(items, i);
        if (item->x509 && X509_STORE_add_cert(store, item->x509))
            ++loaded;
        if (item->crl && X509_STORE_add_crl(store, item->crl))
            ++loaded;
    }
    sk_X509_INFO_pop_free(items, X509_INFO_free);
    if (loaded == 0)
        throw ESL_Exception("Couldn't load the CA file '%s'", path);
}

void load_trust_and_identity(SSL_CTX* context, const TLS_Settings& settings)
{
    // Verification itself is set per connection: only the connecting side checks its peer.
    SSL_CTX_set_verify(context, SSL_VERIFY_NONE, nullptr);
    if (!settings.ca_file.empty())
        load_ca_file(context, settings.ca_file.c_str());
    if (settings.cert_file.empty())
        return;
    if (!SSL_CTX_use_certificate_chain_file(context, settings.cert_file.c_str()))
        throw ESL_Exception("Couldn't load the certificate file '%s'", settings.cert_file.c_str());
    const char* key_file = settings.key_file.empty() ? settings.cert_file.c_str() : settings.key_file.c_str();
    if (!SSL_CTX_use_PrivateKey_file(context, key_file, SSL_FILETYPE_PEM) || !SSL_CTX_check_private_key(context))
        throw ESL_Exception("Couldn't load the private key file '%s'", key_file);
}

void configure(SSL_CTX* context, const OsslParamsProvider& provider, const TLS_Settings& settings)
{
    set_session_id_context(context);
    set_ciphers(context, provider, settings);
    load_trust_and_identity(context, settings);
    set_builtin_dh(context);
    load_ecdh_params(context, provider.curve_name().c_str());
}

EVP_PKEY* read_dh_file(const char* path)
{
    BIO* bio = BIO_new_file(path, "r");
    if (!bio)
        return nullptr;
    EVP_PKEY* group = PEM_read_bio_Parameters(bio, nullptr);
    BIO_free(bio);
    return group;
}

} // namespace

SSL_CTX* create_CTX_inst(const TLS_Settings& settings)
{
    OsslParamsProvider* provider = OsslParamsProvider::instance();
    if (!provider->is_initialized())
        throw ESL_Exception("OpenSSL parameters not initialized");
    SSL_CTX* ctx = SSL_CTX_new(provider->method());
    ESL_ASSERT(ctx);
    try
    {
        set_protocol(ctx, *provider);
        configure(ctx, *provider, settings);
    }
    catch (const ESL_Exception& e)
    {
        ossl_log_errors(0, nullptr);
        ESL_DEBUG_PRINT(0, "create_CTX_inst: %s\n", e.message());
        SSL_CTX_free(ctx);
        throw;
    }
    return ctx;
}

void load_ecdh_params(SSL_CTX* context, const char* curve_name)
{
    int nid = OBJ_sn2nid(curve_name);
    if (nid == 0)
        throw ESL_Exception("OBJ_sn2nid(\"%s\") failed: unknown curve", curve_name);
    EC_GROUP* curve = EC_GROUP_new_by_curve_name(nid);
    if (!curve)
        throw ESL_Exception("EC_KEY_new_by_curve_name(\"%s\") failed", curve_name);
    EC_GROUP_free(curve);
    if (!SSL_CTX_set1_groups(context, &nid, 1))
    {
        ossl_log_errors_prefixed(0, ":load_ecdh_params", ":SSL_CTX_set_tmp_ecdh", nullptr);
        throw ESL_Exception("Couldn't set ECDH parameters");
    }
}

void load_dh_params(SSL_CTX* context, const char* path)
{
    EVP_PKEY* group = nullptr;
    if (path && *path)
    {
        BIO* bio = BIO_new_file(path, "r");
        if (!bio)
            throw ESL_Exception("Couldn't open DH file '%s'", path);
        group = PEM_read_bio_Parameters(bio, nullptr);
        BIO_free(bio);
    }
    else
    {
        group = read_dh_file("cert/dh2048.key");
        if (!group)
        {
            group = builtin_dh_group();
            ESL_DEBUG_PRINT(1, "Default DHParams used instead of QJ individual.\n");
        }
    }
    if (!group || EVP_PKEY_get_base_id(group) != EVP_PKEY_DH || !SSL_CTX_set0_tmp_dh_pkey(context, group))
    {
        EVP_PKEY_free(group);
        ossl_log_errors_prefixed(0, ":load_dh_params", ":SSL_CTX_set_tmp_dh", nullptr);
        throw ESL_Exception("Couldn't set DH parameters");
    }
}
