// The process-wide choice of TLS parameters (protocol versions, options,
// cipher list, key-exchange curve) from which the TLS context is built.
#pragma once

#include <atomic>
#include <cstdint>

#include <openssl/ssl.h>

#include "esl/esl_singleton.h"
#include "esl/esl_string.h"
#include "esl/esl_sync.h"

class OsslParamsProvider
{
public:
    static OsslParamsProvider* instance() { return ESL_Singleton<OsslParamsProvider>::instance(); }

    OsslParamsProvider() = default;
    OsslParamsProvider(const OsslParamsProvider&) = delete;
    OsslParamsProvider& operator=(const OsslParamsProvider&) = delete;

    // Level 0: any version with a high cipher list; level 1: TLS 1.2 only
    // with a strict list. Above 1 throws ESL_Exception and changes nothing.
    void init(unsigned level);
    bool is_initialized() const { return initialized_.load(std::memory_order_acquire); }

    // Each reader throws ESL_Exception when the provider is not initialised.
    unsigned level() const;
    const SSL_METHOD* method() const;
    uint64_t options() const;
    // The lowest and highest protocol version, 0 for the library's bound.
    int min_version() const;
    int max_version() const;
    ESL_String cipher_list() const;
    ESL_String curve_name() const;

private:
    void require_initialized() const;

    mutable ESL_Thread_Mutex mutex_;
    unsigned level_ = 0;
    const SSL_METHOD* method_ = nullptr;
    uint64_t options_ = 0;
    int min_version_ = 0;
    int max_version_ = 0;
    ESL_String cipher_list_;
    ESL_String curve_name_;
    std::atomic<bool> initialized_{false};
};
