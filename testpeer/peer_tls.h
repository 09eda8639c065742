// Sets up the process's TLS layer for the peer's accepting side: the peer's
// certificate, or the anonymous suite only.
#pragma once

#include <string>

class Peer_TLS
{
public:
    // With no certificate path, only the anonymous suite is offered. Throws
    // ESL_Exception when the context cannot be built.
    static void start(const std::string& cert_path, const std::string& key_path);
};
