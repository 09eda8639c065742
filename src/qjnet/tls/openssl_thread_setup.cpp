/*
 * Both steps are empty; installing simply reports success.
 */
#include "qjnet/tls/openssl_thread_setup.h"

int openssl_install_lock_callbacks()
{
    return 0;
}

void openssl_remove_lock_callbacks() {}
