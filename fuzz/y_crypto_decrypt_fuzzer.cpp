// Decrypts arbitrary text as Base64 cipher text into an output of any size
// (the first byte), under the key the seeds were encrypted with: a success
// must leave a terminated text inside the output, and a text that fits must
// come back whole from its own encryption.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "qjnet/tls/y_crypto.h"
#include "y_crypto_fuzz_key.h"

namespace {

void check(bool condition)
{
    if (!condition)
        __builtin_trap();
}

void check_round_trip(const std::string& text)
{
    if (text.size() > yCrypto::max_padded_size)
        return;
    char b64[400];
    check(yCrypto::encrypt_to_base64(text.c_str(), b64, sizeof(b64)) == 0);
    char clear[yCrypto::max_padded_size + 1];
    check(yCrypto::decrypt_base64(b64, clear, sizeof(clear)) == 0);
    check(text == clear);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool configured = (yCrypto::configure_cipher(fuzz_cipher_config()), true);
    check(configured);
    if (size == 0)
        return 0;
    // Sizes beyond the working buffer too, so that every size check is reached.
    const size_t out_size = data[0] + data[0] / 4u;
    const char* rest = reinterpret_cast<const char*>(data + 1);
    const std::string text(rest, strnlen(rest, size - 1));

    // An output of exactly its size, so that a write past it is caught.
    std::unique_ptr<char[]> out(new char[out_size]);
    if (yCrypto::decrypt_base64(text.c_str(), out.get(), out_size) == 0)
        check(std::memchr(out.get(), 0, out_size) != nullptr);
    check_round_trip(text);
    return 0;
}
