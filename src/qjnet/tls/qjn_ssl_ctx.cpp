/*
 * Guards the current context and the retired ones with one mutex, so that a connection is never
 * made from a context while it is being swapped or freed.
 */
#include "qjnet/tls/qjn_ssl_ctx.h"

#include <mutex>

#include "qjnet/tls/ssl_ctx_factory.h"

__qjn_ssl_ctx__::__qjn_ssl_ctx__() : current_(create_CTX_inst(TLS_Settings::current())), retired_(true, 2) {}

__qjn_ssl_ctx__::~__qjn_ssl_ctx__()
{
    free_all();
}

SSL* __qjn_ssl_ctx__::new_ssl()
{
    std::lock_guard<ESL_Thread_Mutex> guard(mutex_);
    return current_ ? SSL_new(current_) : nullptr;
}

void __qjn_ssl_ctx__::rebuild_if_empty()
{
    std::lock_guard<ESL_Thread_Mutex> guard(mutex_);
    if (!current_)
        current_ = create_CTX_inst(TLS_Settings::current());
}

void __qjn_ssl_ctx__::recreate()
{
    // Built before the lock and the swap: if this throws, the current context stays in use.
    SSL_CTX* fresh = create_CTX_inst(TLS_Settings::current());
    std::lock_guard<ESL_Thread_Mutex> guard(mutex_);
    if (current_)
        retired_.push_back(current_);
    current_ = fresh;
}

void __qjn_ssl_ctx__::free_all()
{
    std::lock_guard<ESL_Thread_Mutex> guard(mutex_);
    SSL_CTX_free(current_);
    current_ = nullptr;
    retired_.clear();
}
