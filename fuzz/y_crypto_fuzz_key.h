// The key and vector of the crypto fuzzer: the corpus maker encrypts the
// fuzzer's seeds under the same ones, so a seed decrypts to its clear text.
#pragma once

#include <cstddef>

#include "qjnet/tls/y_crypto.h"

inline yCrypto::Cipher_Config fuzz_cipher_config()
{
    yCrypto::Cipher_Config config{};
    for (size_t i = 0; i < yCrypto::key_size; ++i)
        config.key[i] = static_cast<unsigned char>(0x5A ^ (i * 17));
    for (size_t i = 0; i < yCrypto::vector_size; ++i)
        config.vector[i] = static_cast<unsigned char>(0xC3 + i * 29);
    return config;
}
