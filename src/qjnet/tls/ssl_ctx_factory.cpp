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

// A file the identity is read from, through ESL_Settings_File as the CA file
// is; its text is overwritten once used, as it may hold the private key.
class Identity_File
{
public:
    Identity_File(const char* path, const char* what) : file_(path) { file_.require(what); }
    ~Identity_File() { file_.wipe(); }
    Identity_File(const Identity_File&) = delete;
    Identity_File& operator=(const Identity_File&) = delete;

    // A read-only view of the text; the caller frees it.
    BIO* bio() const { return BIO_new_mem_buf(file_.text().data(), static_cast<int>(file_.text().size())); }

private:
    ESL_Settings_File file_;
};

// The first certificate and the chain after it, taken as
// SSL_CTX_use_certificate_chain_file takes them from a file.
bool use_certificate_chain(SSL_CTX* context, const Identity_File& file)
{
    BIO* bio = file.bio();
    X509* first = bio ? PEM_read_bio_X509_AUX(bio, nullptr, no_passphrase_callback, nullptr) : nullptr;
    bool loaded = first && SSL_CTX_use_certificate(context, first) && SSL_CTX_clear_chain_certs(context);
    X509_free(first);
    while (loaded)
    {
        X509* next = PEM_read_bio_X509(bio, nullptr, no_passphrase_callback, nullptr);
        if (!next)
        {
            // The chain ends where no further certificate starts; any other
            // failure is a broken one.
            const unsigned long error = ERR_peek_last_error();
            loaded = ERR_GET_LIB(error) == ERR_LIB_PEM && ERR_GET_REASON(error) == PEM_R_NO_START_LINE;
            if (loaded)
                ERR_clear_error();
            break;
        }
        if (!SSL_CTX_add0_chain_cert(context, next))
        {
            X509_free(next);
            loaded = false;
        }
    }
    BIO_free(bio);
    return loaded;
}

bool use_private_key(SSL_CTX* context, const Identity_File& file)
{
    BIO* bio = file.bio();
    EVP_PKEY* key = bio ? PEM_read_bio_PrivateKey(bio, nullptr, no_passphrase_callback, nullptr) : nullptr;
    BIO_free(bio);
    const bool loaded = key && SSL_CTX_use_PrivateKey(context, key) && SSL_CTX_check_private_key(context);
    EVP_PKEY_free(key);
    return loaded;
}

// OpenSSL's own open of the certificate and key files would wait for ever on
// a named pipe and read a file of any size.
void load_identity(SSL_CTX* context, const TLS_Settings& settings)
{
    const char* cert_path = settings.cert_file.c_str();
    const Identity_File cert_file(cert_path, "the certificate file");
    if (!use_certificate_chain(context, cert_file))
        throw ESL_Exception("Couldn't load the certificate file '%s'", cert_path);
    // Without a key file of its own the key is in the certificate file.
    if (settings.key_file.empty())
    {
        if (!use_private_key(context, cert_file))
            throw ESL_Exception("Couldn't load the private key file '%s'", cert_path);
        return;
    }
    const char* key_path = settings.key_file.c_str();
    const Identity_File key_file(key_path, "the private key file");
    if (!use_private_key(context, key_file))
        throw ESL_Exception("Couldn't load the private key file '%s'", key_path);
}

void load_trust_and_identity(SSL_CTX* context, const TLS_Settings& settings)
{
    // Verification itself is set per connection: only the connecting side checks its peer.
    SSL_CTX_set_verify(context, SSL_VERIFY_NONE, nullptr);
    if (!settings.ca_file.empty())
        load_ca_file(context, settings.ca_file.c_str());
    if (!settings.cert_file.empty())
        load_identity(context, settings);
}

void configure(SSL_CTX* context, const OsslParamsProvider& provider, const TLS_Settings& settings)
{
    set_session_id_context(context);
    set_ciphers(context, provider, settings);
    load_trust_and_identity(context, settings);
    set_builtin_dh(context);
    load_ecdh_params(context, provider.curve_name().c_str());
}

// The parameters a DH file holds, from its one reading; null when none.
EVP_PKEY* dh_params_of(const ESL_Settings_File& file)
{
    BIO* bio = BIO_new_mem_buf(file.text().data(), static_cast<int>(file.text().size()));
    EVP_PKEY* group = bio ? PEM_read_bio_Parameters(bio, nullptr) : nullptr;
    BIO_free(bio);
    return group;
}

// Read as the settings files are: only nothing at the path means none.
EVP_PKEY* read_dh_file(const char* path)
{
    const ESL_Settings_File file(path);
    if (file.absent())
        return nullptr;
    file.require("the DH file");
    return dh_params_of(file);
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
        const ESL_Settings_File file(path);
        file.require("the DH file");
        group = dh_params_of(file);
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
