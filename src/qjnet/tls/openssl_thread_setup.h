// OpenSSL's thread-lock callbacks. OpenSSL 3 locks internally and ignores
// them, so installing and removing are kept only as the start-up and
// shut-down steps of the TLS layer.
#pragma once

// 0 on success.
int openssl_install_lock_callbacks();
void openssl_remove_lock_callbacks();
