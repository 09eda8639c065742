// Throw-away certificates for the TLS tests, made with the openssl tool in a
// private temporary folder that is removed afterwards.
#pragma once

#include <string>

struct Test_PKI
{
    Test_PKI();
    ~Test_PKI();
    Test_PKI(const Test_PKI&) = delete;
    Test_PKI& operator=(const Test_PKI&) = delete;

    bool ok = false;
    std::string folder;
    std::string ca_cert;
    // Signed by the CA: for the loopback address (IP 127.0.0.1 and the name
    // "qj.test"), and for another host ("other.test").
    std::string signed_cert, signed_key;
    std::string other_name_cert, other_name_key;
    // Two self-signed identities, as a QJ system before and after a change.
    std::string first_cert, first_key;
    std::string second_cert, second_key;
};
