// Holds the one TLS context from which every tunnel's TLS connection is made,
// and the contexts it replaced, which connections made from them still use.
#pragma once

#include <openssl/ssl.h>

#include "esl/esl_pointer_vector.h"
#include "esl/esl_singleton.h"
#include "esl/esl_sync.h"

struct SSL_CTX_Free_Destroy
{
    static void destroy(SSL_CTX* context) { SSL_CTX_free(context); }
};

class __qjn_ssl_ctx__
{
public:
    static __qjn_ssl_ctx__* instance() { return ESL_Singleton<__qjn_ssl_ctx__>::instance(); }
    // Null while none was made.
    static __qjn_ssl_ctx__* existing() { return ESL_Singleton<__qjn_ssl_ctx__>::existing(); }

    // Builds the current context from the current TLS settings; throws
    // ESL_Exception when that fails.
    __qjn_ssl_ctx__();
    ~__qjn_ssl_ctx__();
    __qjn_ssl_ctx__(const __qjn_ssl_ctx__&) = delete;
    __qjn_ssl_ctx__& operator=(const __qjn_ssl_ctx__&) = delete;

    // A new connection from the current context; null when there is none.
    SSL* new_ssl();
    // Builds the current context after free_all() emptied the holder.
    void rebuild_if_empty();
    // Retires the current context and builds a new one from the current settings.
    void recreate();
    // Frees the current and every retired context.
    void free_all();

private:
    ESL_Thread_Mutex mutex_;
    SSL_CTX* current_;
    ESL_Pointer_Vector<SSL_CTX, SSL_CTX_Free_Destroy> retired_;
};
