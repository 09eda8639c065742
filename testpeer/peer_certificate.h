// The self-signed certificate the peer presents on its tunnel: made on the
// first start into the data folder (key mode 0600) and reused afterwards, so
// a viewer that pinned it keeps trusting it.
#pragma once

#include <string>

class Peer_Certificate
{
public:
    // The certificate and key files inside folder, made when either is
    // missing. Throws ESL_Exception when they cannot be made or written.
    static void ensure(const std::string& folder, std::string* cert_path, std::string* key_path);

private:
    static void make(const std::string& cert_path, const std::string& key_path);
};
