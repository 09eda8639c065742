// The shared crypto helper: Base64 coding, Blowfish-CBC encryption of
// zero-padded text, and password hashing with a marker prefix.
#pragma once

#include <cstddef>
#include <memory>

#include "esl/esl_string.h"

namespace yCrypto {

const size_t key_size = 16;
const size_t vector_size = 8;
// The working buffer: the most a text may take after its zero fill.
const size_t max_padded_size = 256;
// Precedes the Base64 digest in a hashed password.
extern const char password_marker[];

// The cipher's configuration. A deployment that must read data encrypted
// elsewhere supplies the same key and vector; none is built in.
struct Cipher_Config
{
    unsigned char key[key_size];
    unsigned char vector[vector_size];
    // Where OpenSSL's legacy provider module lies; empty for OpenSSL's own folder.
    ESL_String module_dir;
};

// Loads the legacy provider into a private library context and keys the
// cipher, replacing any earlier configuration. Throws ESL_Exception with the
// reason when the provider or the cipher cannot be had; the cipher is then
// unconfigured. Base64 and hashing never need it.
void configure_cipher(const Cipher_Config& config);
// Drops the configuration; cipher calls then fail with -ENOKEY.
void clear_cipher();
bool cipher_configured();

// Decodes length bytes of Base64 text; the single-line form accepts no line
// breaks. The buffer has the text's length (zero-filled past the data); the
// decoded length comes back apart, 0 for text that does not decode.
std::unique_ptr<char[]> base64_decode(const char* text, size_t length, size_t& decoded_length, bool single_line);
std::unique_ptr<char[]> base64_decode(const char* text, size_t length, size_t& decoded_length);

// Encodes into zero-terminated text; without the single-line flag a line feed
// follows every 64 characters and the end.
std::unique_ptr<char[]> base64_encode(const void* data, size_t length, bool single_line);
std::unique_ptr<char[]> base64_encode(const void* data, size_t length);

// The size rounded up to a multiple of 8 (a multiple stays).
size_t data_size_round8(size_t size);

// Clears out_size bytes of out, zero-pads the data to its rounded length and
// encrypts or decrypts it into out. Returns the padded length, or -EMSGSIZE
// past the working buffer, -ENOBUFS when out cannot hold it, -ENOKEY when
// the cipher is not configured, -EIO when OpenSSL fails.
int blowfish_cbc(const void* data, size_t length, void* out, bool encrypt, size_t out_size);

// Encrypts the zero-terminated text and writes the Base64 form with its line
// feeds and terminating zero into out, which the caller sizes for it
// (asserted). Returns 0 or blowfish_cbc's error.
int encrypt_to_base64(const char* text, char* out, size_t out_size);

// Decodes the Base64 text (line breaks allowed) and decrypts it into out; the
// clear text ends at its first zero. Returns 0, -EBADMSG when the text does
// not decode or the result has no terminating zero within out, -ENOBUFS when
// out is shorter than the padded data, or blowfish_cbc's error; out then
// holds no clear text.
int decrypt_base64(const char* b64, char* out, size_t out_size);

// Base64 of the SHA-1 digest of the zero-terminated text, cut to fit and
// always zero-terminated within out_len (nothing written when it is 0).
void sha1_base64(const char* text, char* out, size_t out_len, bool single_line);

// 0 when the expected text is the multi-line Base64 digest of the password
// (ending with a line feed); a marked hash never matches.
int check_password(const char* password, const char* expected);

// The marker followed by the one-line Base64 digest of the password. Empty
// stays empty; without force, a value that already carries the marker is
// returned unchanged.
ESL_String hash_password(const ESL_String& password, bool force);

} // namespace yCrypto
