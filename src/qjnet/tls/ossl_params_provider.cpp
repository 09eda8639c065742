/*
 * Copies one row of a fixed table into the provider and hands out its values one at a time. init()
 * must run before the readers, which throw until it has. The flag is atomic and checked without
 * the lock, while the values themselves are read and written under the mutex.
 */
#include "qjnet/tls/ossl_params_provider.h"

#include <mutex>

#include "esl/esl_debug_group.h"
#include "esl/esl_exception.h"

ESL_DEBUG_GROUP(openssl_misc)

namespace {

struct Level_Parameters
{
    uint64_t options;
    int min_version;
    int max_version;
    const char* cipher_list;
    const char* curve_name;
};

// Level 1 pins TLS 1.2 through the version bounds; the option bits say the
// same for libraries that read them.
const Level_Parameters level_table[] = {
    {0, 0, 0, "HIGH:-aNULL:!MD5:!RC4", "prime256v1"},
    {SSL_OP_NO_SSLv2 | SSL_OP_NO_SSLv3 | SSL_OP_NO_TLSv1 | SSL_OP_NO_TLSv1_1, TLS1_2_VERSION, TLS1_2_VERSION,
     "HIGH:-aNULL:!eNULL:!EXP:!LOW:!MD5:!RC2:!RC4:!DES:!3DES:!IDEA:!SHA1:!TLSv1:!TLSv1.1:!SSLv2:!SSLv3", "prime256v1"},
};

} // namespace

void OsslParamsProvider::init(unsigned level)
{
    // Checked before the lock and before any field is written, so a bad level leaves earlier
    // values in force. With two rows, level 2 is the first one refused.
    if (level >= sizeof(level_table) / sizeof(level_table[0]))
        throw ESL_Exception("OsslParamProvider: unsupported level");
    const Level_Parameters& row = level_table[level];
    std::lock_guard<ESL_Thread_Mutex> guard(mutex_);
    level_ = level;
    method_ = TLS_method();
    options_ = row.options;
    min_version_ = row.min_version;
    max_version_ = row.max_version;
    cipher_list_ = row.cipher_list;
    curve_name_ = row.curve_name;
    // Set last, so that a thread seeing the flag also finds the fields filled. It is never cleared
    // again; a later init() replaces the values under the mutex.
    initialized_.store(true, std::memory_order_release);
}

void OsslParamsProvider::require_initialized() const
{
    if (is_initialized())
        return;
    ESL_DEBUG_PRINT(0, "OsslParamProvider not initialized\n");
    throw ESL_Exception("OsslParamProvider not initialized");
}

unsigned OsslParamsProvider::level() const
{
    require_initialized();
    // The lock covers this one value. Values fetched by separate calls belong to the same level
    // only if no init() runs between them.
    std::lock_guard<ESL_Thread_Mutex> guard(mutex_);
    return level_;
}

const SSL_METHOD* OsslParamsProvider::method() const
{
    require_initialized();
    std::lock_guard<ESL_Thread_Mutex> guard(mutex_);
    return method_;
}

uint64_t OsslParamsProvider::options() const
{
    require_initialized();
    std::lock_guard<ESL_Thread_Mutex> guard(mutex_);
    return options_;
}

int OsslParamsProvider::min_version() const
{
    require_initialized();
    std::lock_guard<ESL_Thread_Mutex> guard(mutex_);
    return min_version_;
}

int OsslParamsProvider::max_version() const
{
    require_initialized();
    std::lock_guard<ESL_Thread_Mutex> guard(mutex_);
    return max_version_;
}

ESL_String OsslParamsProvider::cipher_list() const
{
    require_initialized();
    std::lock_guard<ESL_Thread_Mutex> guard(mutex_);
    // The returned string is built before the guard lets go, so init() cannot change cipher_list_
    // meanwhile.
    return cipher_list_;
}

ESL_String OsslParamsProvider::curve_name() const
{
    require_initialized();
    std::lock_guard<ESL_Thread_Mutex> guard(mutex_);
    return curve_name_;
}
