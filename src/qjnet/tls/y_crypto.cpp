/*
 * Encrypts short texts with Blowfish-CBC, digests passwords with SHA-1 and carries both as Base64,
 * all through OpenSSL. configure_cipher must have succeeded before the encrypting and decrypting
 * functions can work; Base64 and digests need no set-up. The keyed cipher is a process-wide shared
 * pointer under a mutex. A call takes its own reference and then works without the lock, so a
 * cipher that is replaced or cleared meanwhile lives until the last call using it ends.
 */
#include "qjnet/tls/y_crypto.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <mutex>

#include <openssl/bio.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/provider.h>
#include <openssl/sha.h>

#include "esl/esl_assert.h"
#include "esl/esl_exception.h"
#include "qjnet/tls/openssl_error_log.h"

namespace yCrypto {

// Contains characters outside the Base64 alphabet, such as @ and $, so a bare digest can never
// start with the marker.
const char password_marker[] = "YrvAPH@$=>";

namespace {

// Room for a multi-line Base64 SHA-1 digest (28 characters and a line feed).
const size_t digest_text_size = 41;
// BIO calls take int lengths: larger pieces go through in several writes.
const size_t max_bio_piece = 1u << 20;

struct Bio_Deleter
{
    // Frees the whole chain, so a pointer to the filter also owns the BIO pushed behind it.
    void operator()(BIO* bio) const { BIO_free_all(bio); }
};
using Bio_Ptr = std::unique_ptr<BIO, Bio_Deleter>;

struct Cipher_Ctx_Deleter
{
    void operator()(EVP_CIPHER_CTX* ctx) const { EVP_CIPHER_CTX_free(ctx); }
};
using Cipher_Ctx_Ptr = std::unique_ptr<EVP_CIPHER_CTX, Cipher_Ctx_Deleter>;

// Blowfish-CBC from the legacy provider in a library context of its own, so
// that the TLS code's default context never sees the legacy algorithms. The
// key schedule is built once; every call starts from the configured vector
// on a copy of the keyed context.
class Keyed_Cipher
{
public:
    explicit Keyed_Cipher(const Cipher_Config& config)
    {
        std::memcpy(vector_, config.vector, vector_size);
        try
        {
            load(config);
        }
        catch (...)
        {
            // The destructor does not run for an object whose constructor throws, so the handles
            // made so far are freed here.
            release();
            throw;
        }
    }
    ~Keyed_Cipher() { release(); }
    Keyed_Cipher(const Keyed_Cipher&) = delete;
    Keyed_Cipher& operator=(const Keyed_Cipher&) = delete;

    // Runs size bytes (a multiple of 8) from in into out; returns size or -EIO.
    int run(const unsigned char* in, size_t size, void* out, bool encrypt) const
    {
        // Working on a copy leaves keyed_ untouched, so concurrent calls do not disturb each
        // other's chaining state.
        Cipher_Ctx_Ptr ctx(EVP_CIPHER_CTX_new());
        int written = 0;
        int final_written = 0;
        auto* target = static_cast<unsigned char*>(out);
        // Passing no cipher and no key keeps the copied key schedule and sets just the vector and
        // the direction. Padding is switched off because the callers pad with zeros themselves;
        // with OpenSSL's own padding 16 bytes would encrypt to 24 and the final size comparison
        // would fail.
        bool ok = ctx && EVP_CIPHER_CTX_copy(ctx.get(), keyed_) &&
                  EVP_CipherInit_ex2(ctx.get(), nullptr, nullptr, vector_, encrypt ? 1 : 0, nullptr) &&
                  EVP_CIPHER_CTX_set_padding(ctx.get(), 0) &&
                  EVP_CipherUpdate(ctx.get(), target, &written, in, static_cast<int>(size)) &&
                  EVP_CipherFinal_ex(ctx.get(), target + written, &final_written) &&
                  static_cast<size_t>(written + final_written) == size;
        if (!ok)
        {
            ossl_log_errors_prefixed(0, ":yCrypto", encrypt ? ":encrypt" : ":decrypt", nullptr);
            return -EIO;
        }
        return static_cast<int>(size);
    }

private:
    // Each handle goes into its member as soon as it exists, so that release can free whatever a
    // failing step leaves behind.
    void load(const Cipher_Config& config)
    {
        libctx_ = OSSL_LIB_CTX_new();
        if (!libctx_)
            fail("cannot create a library context", config);
        // The search path must be set before the provider is loaded, since the load is what uses
        // it.
        if (!config.module_dir.empty() && !OSSL_PROVIDER_set_default_search_path(libctx_, config.module_dir.c_str()))
            fail("cannot set the provider folder", config);
        legacy_ = OSSL_PROVIDER_load(libctx_, "legacy");
        if (!legacy_)
            fail("cannot load OpenSSL's legacy provider", config);
        cipher_ = EVP_CIPHER_fetch(libctx_, "BF-CBC", nullptr);
        if (!cipher_)
            fail("BF-CBC is not available", config);
        keyed_ = EVP_CIPHER_CTX_new();
        // Blowfish takes keys of varying length, so the cipher is chosen first, then the length is
        // set, and the key is read last. Reading the key earlier would build the schedule before
        // its length is settled.
        if (!keyed_ || !EVP_CipherInit_ex2(keyed_, cipher_, nullptr, nullptr, 1, nullptr) ||
            !EVP_CIPHER_CTX_set_key_length(keyed_, static_cast<int>(key_size)) ||
            !EVP_CipherInit_ex2(keyed_, nullptr, config.key, vector_, 1, nullptr) ||
            !EVP_CIPHER_CTX_set_padding(keyed_, 0))
            fail("cannot key BF-CBC", config);
    }

    [[noreturn]] static void fail(const char* what, const Cipher_Config& config)
    {
        ESL_String reasons = ossl_log_errors_prefixed(0, ":yCrypto", ":configure_cipher", "no further reason");
        const char* folder = config.module_dir.empty() ? "OpenSSL's default folder" : config.module_dir.c_str();
        throw ESL_Exception("yCrypto: %s (provider folder %s): %s", what, folder, reasons.c_str());
    }

    // Goes from the dependent objects to what they depend on: the keyed context, the cipher, its
    // provider, and the library context last. It also works after a partial load, and the members
    // are reset so that a second call finds nothing to free.
    void release()
    {
        EVP_CIPHER_CTX_free(keyed_);
        EVP_CIPHER_free(cipher_);
        if (legacy_)
            OSSL_PROVIDER_unload(legacy_);
        OSSL_LIB_CTX_free(libctx_);
        keyed_ = nullptr;
        cipher_ = nullptr;
        legacy_ = nullptr;
        libctx_ = nullptr;
        OPENSSL_cleanse(vector_, sizeof(vector_));
    }

    OSSL_LIB_CTX* libctx_ = nullptr;
    OSSL_PROVIDER* legacy_ = nullptr;
    EVP_CIPHER* cipher_ = nullptr;
    EVP_CIPHER_CTX* keyed_ = nullptr;
    unsigned char vector_[vector_size] = {};
};

// Guards the shared pointer alone; encryption and decryption run outside it.
std::mutex cipher_mutex;

// Never destroyed: OpenSSL's own clean-up at exit may run before static
// destructors, and the context must not be freed after it.
std::shared_ptr<const Keyed_Cipher>& configured_cipher()
{
    static auto* cipher = new std::shared_ptr<const Keyed_Cipher>();
    return *cipher;
}

std::shared_ptr<const Keyed_Cipher> current_cipher()
{
    std::lock_guard<std::mutex> lock(cipher_mutex);
    return configured_cipher();
}

Bio_Ptr base64_filter(bool single_line)
{
    Bio_Ptr filter(BIO_new(BIO_f_base64()));
    if (!filter)
        throw ESL_Out_Of_Memory();
    if (single_line)
        BIO_set_flags(filter.get(), BIO_FLAGS_BASE64_NO_NL);
    return filter;
}

} // namespace

void configure_cipher(const Cipher_Config& config)
{
    // The old cipher goes first, so a constructor that throws leaves none configured. Building the
    // new one outside the lock means that calls made meanwhile get -ENOKEY instead of waiting.
    clear_cipher();
    auto cipher = std::make_shared<const Keyed_Cipher>(config);
    std::lock_guard<std::mutex> lock(cipher_mutex);
    configured_cipher() = std::move(cipher);
}

void clear_cipher()
{
    std::lock_guard<std::mutex> lock(cipher_mutex);
    configured_cipher().reset();
}

bool cipher_configured()
{
    return current_cipher() != nullptr;
}

std::unique_ptr<char[]> base64_decode(const char* text, size_t length, size_t& decoded_length, bool single_line)
{
    decoded_length = 0;
    // The array is zero-filled, and callers get a buffer in the failing cases too, so they must
    // judge by decoded_length. Four characters give at most three bytes, so the text's length is
    // always enough room.
    auto decoded = std::make_unique<char[]>(length);
    if (length == 0 || length > INT_MAX)
        return decoded;
    Bio_Ptr filter = base64_filter(single_line);
    BIO* source = BIO_new_mem_buf(text, static_cast<int>(length));
    if (!source)
        throw ESL_Out_Of_Memory();
    // From here on the filter's pointer owns the source as well, so no return path has to free it.
    BIO_push(filter.get(), source);
    size_t total = 0;
    int got = 0;
    // One read may deliver less than was asked for, so reading goes on until the end (0), an error
    // (negative) or a full buffer.
    while (total < length &&
           (got = BIO_read(filter.get(), decoded.get() + total, static_cast<int>(length - total))) > 0)
        total += static_cast<size_t>(got);
    // An error also discards the pieces decoded before it: they are wiped and decoded_length stays
    // 0.
    if (got < 0)
    {
        OPENSSL_cleanse(decoded.get(), length);
        return decoded;
    }
    decoded_length = total;
    return decoded;
}

std::unique_ptr<char[]> base64_decode(const char* text, size_t length, size_t& decoded_length)
{
    return base64_decode(text, length, decoded_length, true);
}

std::unique_ptr<char[]> base64_encode(const void* data, size_t length, bool single_line)
{
    Bio_Ptr filter = base64_filter(single_line);
    BIO* sink = BIO_new(BIO_s_mem());
    if (!sink)
        throw ESL_Out_Of_Memory();
    BIO_push(filter.get(), sink);
    const auto* bytes = static_cast<const char*>(data);
    for (size_t done = 0; done < length;)
    {
        // 2.5 MiB, for example, goes through as pieces of 1, 1 and 0.5 MiB.
        size_t piece = length - done < max_bio_piece ? length - done : max_bio_piece;
        if (BIO_write(filter.get(), bytes + done, static_cast<int>(piece)) != static_cast<int>(piece))
            throw ESL_Out_Of_Memory();
        done += piece;
    }
    // Base64 works on groups of three bytes, so the filter may hold back one or two until the
    // flush writes them with their = padding. A 20-byte digest has two such bytes left after 18
    // and comes to 28 characters. Without the flush the text would lose its end.
    if (BIO_flush(filter.get()) != 1)
        throw ESL_Out_Of_Memory();
    char* encoded_bytes = nullptr;
    // encoded_bytes points into memory that the sink owns, so the text is copied before the chain
    // is freed. The extra byte of the zero-filled copy is the terminator.
    long encoded_length = BIO_get_mem_data(sink, &encoded_bytes);
    auto encoded = std::make_unique<char[]>(static_cast<size_t>(encoded_length) + 1);
    if (encoded_length > 0)
        std::memcpy(encoded.get(), encoded_bytes, static_cast<size_t>(encoded_length));
    return encoded;
}

std::unique_ptr<char[]> base64_encode(const void* data, size_t length)
{
    return base64_encode(data, length, true);
}

size_t data_size_round8(size_t size)
{
    // Adding 7 and clearing the low three bits rounds up: 13 becomes 20, then 16; 16 becomes 23,
    // then 16 again; 0 stays 0.
    return (size + 7) & ~static_cast<size_t>(7);
}

int blowfish_cbc(const void* data, size_t length, void* out, bool encrypt, size_t out_size)
{
    // Clearing comes before the checks so that each error return leaves zeros in out. It also
    // means that data must not overlap out, or the input would be wiped before it is read.
    if (out_size > 0)
        std::memset(out, 0, out_size);
    // Testing the length before rounding keeps the addition from overflowing, and as the limit of
    // 256 is itself a multiple of 8, the padded length always fits the work buffer.
    if (length > max_padded_size)
        return -EMSGSIZE;
    const size_t padded = data_size_round8(length);
    if (out_size < padded)
        return -ENOBUFS;
    std::shared_ptr<const Keyed_Cipher> cipher = current_cipher();
    if (!cipher)
        return -ENOKEY;
    // The zero fill supplies the padding behind the copied data.
    unsigned char work[max_padded_size] = {};
    if (length > 0)
        std::memcpy(work, data, length);
    int result = cipher->run(work, padded, out, encrypt);
    OPENSSL_cleanse(work, sizeof(work));
    // A cipher run that fails midway may already have written part of its output.
    if (result < 0 && out_size > 0)
        OPENSSL_cleanse(out, out_size);
    return result;
}

int encrypt_to_base64(const char* text, char* out, size_t out_size)
{
    const size_t data_size = std::strlen(text);
    if (data_size > max_padded_size)
        return -EMSGSIZE;
    ESL_ASSERT(out_size >= data_size_round8(data_size));
    unsigned char cipher_text[max_padded_size];
    int padded = blowfish_cbc(text, data_size, cipher_text, true, sizeof(cipher_text));
    if (padded < 0)
        return padded;
    std::unique_ptr<char[]> encoded = base64_encode(cipher_text, static_cast<size_t>(padded), false);
    const char* b64 = encoded.get();
    // The strict comparison leaves room for the terminating zero. A text of 6 bytes pads to 8 and
    // gives 12 characters and a line feed, so out needs 14 bytes; the largest text, 256 bytes,
    // gives 344 characters and 6 line feeds and needs 351.
    ESL_ASSERT(out_size > strlen(b64));
    std::strcpy(out, b64);
    return 0;
}

int decrypt_base64(const char* b64, char* out, size_t out_size)
{
    const size_t text_size = std::strlen(b64);
    size_t dest_size = 0;
    std::unique_ptr<char[]> decoded = base64_decode(b64, text_size, dest_size, false);
    // Tells text that fails to decode from empty text, which also gives no bytes but is allowed to
    // go on.
    if (text_size > 0 && dest_size == 0)
        return -EBADMSG;
    if (out_size < data_size_round8(dest_size))
        return -ENOBUFS;
    // A text whose length is a multiple of 8 was encrypted without any zero, so its terminator
    // comes from the part of out that blowfish_cbc cleared. For 16 characters an out of 17 bytes
    // passes the check below and one of 16 fails it.
    int result = blowfish_cbc(decoded.get(), dest_size, out, false, out_size);
    if (result < 0)
        return result;
    // The clear text has no length of its own: without a zero inside out it
    // would run past the buffer.
    if (out_size == 0 || std::memchr(out, 0, out_size) == nullptr)
    {
        OPENSSL_cleanse(out, out_size);
        return -EBADMSG;
    }
    return 0;
}

void sha1_base64(const char* text, char* out, size_t out_len, bool single_line)
{
    unsigned char digest[SHA_DIGEST_LENGTH];
    SHA1(reinterpret_cast<const unsigned char*>(text), std::strlen(text), digest);
    std::unique_ptr<char[]> b64 = base64_encode(digest, sizeof(digest), single_line);
    OPENSSL_cleanse(digest, sizeof(digest));
    if (out_len > 0)
    {
        // strncpy writes no terminator when it cuts the text, hence the explicit zero at the end.
        std::strncpy(out, b64.get(), out_len - 1);
        out[out_len - 1] = '\0';
    }
    OPENSSL_cleanse(b64.get(), std::strlen(b64.get()));
}

// The digest is made in the multi-line form, so the one-line text from hash_password does not
// match even with its marker removed. A null argument counts as a mismatch; otherwise the result
// is strcmp's, and just its being zero matters.
int check_password(const char* password, const char* expected)
{
    if (!password || !expected)
        return -1;
    char digest_text[digest_text_size];
    sha1_base64(password, digest_text, sizeof(digest_text), false);
    int result = std::strcmp(digest_text, expected);
    OPENSSL_cleanse(digest_text, sizeof(digest_text));
    return result;
}

ESL_String hash_password(const ESL_String& password, bool force)
{
    if (password.empty())
        return ESL_String();
    // sizeof counts the terminating zero too; without it the marker has 10 characters.
    const size_t marker_length = sizeof(password_marker) - 1;
    // A clear password that happens to begin with the marker is taken for a hash here, so callers
    // that know they hold clear text must pass force.
    if (!force && std::strncmp(password.c_str(), password_marker, marker_length) == 0)
        return password;
    char digest_text[digest_text_size];
    sha1_base64(password.c_str(), digest_text, sizeof(digest_text), true);
    ESL_String hashed(password_marker);
    // The 10 marker characters and the 28 of the digest make 38.
    hashed.append(digest_text);
    OPENSSL_cleanse(digest_text, sizeof(digest_text));
    if (hashed.length() > 0 && hashed.c_str()[hashed.length() - 1] == '\n')
        hashed.truncate(hashed.length() - 1);
    return hashed;
}

} // namespace yCrypto
