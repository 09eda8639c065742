/*
 * Makes a P-256 key and a certificate signed with that same key, and writes both as PEM files.
 * ensure does this only when one of the two files is absent; make then builds the certificate in
 * memory through self_signed before it touches the disk. OpenSSL objects and streams sit in
 * unique_ptrs with their own deleters, so an exception on the way releases them.
 */
#include "peer_certificate.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <memory>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include "esl/esl_exception.h"

namespace {

constexpr long kValidDays = 3650;

struct Key_Free
{
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct X509_Free
{
    void operator()(X509* certificate) const { X509_free(certificate); }
};
struct File_Close
{
    void operator()(FILE* file) const { std::fclose(file); }
};

bool exists(const std::string& path)
{
    // A stat that fails for another reason, such as a folder that may not be searched, also counts
    // as absent; creating the files then reports the trouble.
    struct stat info;
    return ::stat(path.c_str(), &info) == 0;
}

// The file is created with the mode given, never widened by the umask.
std::unique_ptr<FILE, File_Close> create_file(const std::string& path, mode_t mode)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
    if (fd < 0)
        throw ESL_Exception("cannot create %s", path.c_str());
    ::fchmod(fd, mode);
    // From here the stream owns the descriptor: closing the stream closes both, so the descriptor
    // is closed by hand only when fdopen fails.
    FILE* file = ::fdopen(fd, "w");
    if (!file)
    {
        ::close(fd);
        throw ESL_Exception("cannot open %s", path.c_str());
    }
    return std::unique_ptr<FILE, File_Close>(file);
}

// A viewer that trusts this certificate as its CA file also checks the name
// it connected to: the loopback names the demo and the tests use.
void add_local_names(X509* certificate)
{
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    // The certificate stands as both issuer and subject, as it signs itself.
    X509V3_set_ctx(&context, certificate, certificate, nullptr, nullptr, 0);
    X509_EXTENSION* names =
        X509V3_EXT_conf_nid(nullptr, &context, NID_subject_alt_name, const_cast<char*>("IP:127.0.0.1,DNS:localhost"));
    if (!names)
        throw ESL_Exception("cannot name the certificate's addresses");
    // X509_add_ext stores a copy, so the extension is freed here whether or not adding it worked,
    // and the result is checked afterwards.
    const int added = X509_add_ext(certificate, names, -1);
    X509_EXTENSION_free(names);
    if (added != 1)
        throw ESL_Exception("cannot name the certificate's addresses");
}

std::unique_ptr<X509, X509_Free> self_signed(EVP_PKEY* key)
{
    std::unique_ptr<X509, X509_Free> certificate(X509_new());
    if (!certificate)
        throw ESL_Exception("cannot make a certificate");
    // The field counts from zero: 2 means X.509 version 3, the one that allows extensions such as
    // the alternative names.
    X509_set_version(certificate.get(), 2);
    ASN1_INTEGER_set(X509_get_serialNumber(certificate.get()), static_cast<long>(::time(nullptr)));
    // Valid from an hour ago, so a viewer whose clock runs a little behind does not find the
    // certificate not yet valid.
    X509_gmtime_adj(X509_getm_notBefore(certificate.get()), -3600);
    X509_gmtime_adj(X509_getm_notAfter(certificate.get()), kValidDays * 24 * 3600);
    X509_set_pubkey(certificate.get(), key);
    X509_NAME* name = X509_get_subject_name(certificate.get());
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("pemtor-testpeer"), -1,
                               -1, 0);
    // Issuer and subject must be the same name for a self-signed certificate, so this follows the
    // entry added above.
    X509_set_issuer_name(certificate.get(), name);
    add_local_names(certificate.get());
    // Signing comes last because the signature covers the fields set before it; a change after
    // this would make it invalid.
    if (X509_sign(certificate.get(), key, EVP_sha256()) <= 0)
        throw ESL_Exception("cannot sign the certificate");
    return certificate;
}

} // namespace

void Peer_Certificate::ensure(const std::string& folder, std::string* cert_path, std::string* key_path)
{
    *cert_path = folder + "/testpeer-cert.pem";
    *key_path = folder + "/testpeer-key.pem";
    // One missing file remakes both: the certificate holds the public half of its key, so a new
    // key would not fit an old certificate.
    if (!exists(*cert_path) || !exists(*key_path))
        make(*cert_path, *key_path);
}

void Peer_Certificate::make(const std::string& cert_path, const std::string& key_path)
{
    std::unique_ptr<EVP_PKEY, Key_Free> key(EVP_EC_gen("P-256"));
    if (!key)
        throw ESL_Exception("cannot make a key");
    std::unique_ptr<X509, X509_Free> certificate = self_signed(key.get());
    {
        // The block closes the key file before the certificate file is opened.
        auto file = create_file(key_path, 0600);
        if (!PEM_write_PrivateKey(file.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr))
            throw ESL_Exception("cannot write %s", key_path.c_str());
    }
    auto file = create_file(cert_path, 0644);
    if (!PEM_write_X509(file.get(), certificate.get()))
        throw ESL_Exception("cannot write %s", cert_path.c_str());
}
