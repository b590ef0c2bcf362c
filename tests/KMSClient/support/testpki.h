#pragma once

// Certificates for the key-server tests, made once per test program with the
// openssl command into a temporary folder: a CA, a server certificate for
// 127.0.0.1, one for another address, a self-signed server certificate, a
// second unrelated CA, and a client certificate with the clientAuth usage.

#include <string>

namespace kmstest {

struct TestPki {
    std::string dir;
    std::string caCert, caKey;
    std::string otherCaCert;
    std::string serverCert, serverKey;            // CA-signed, IP:127.0.0.1
    std::string wrongNameCert, wrongNameKey;      // CA-signed, IP:127.0.0.2
    std::string selfSignedCert, selfSignedKey;    // self-signed, IP:127.0.0.1
    std::string clientCert, clientKey;            // CA-signed, clientAuth
    std::string encryptedClientKey;               // the client key under a passphrase
    bool ok = false;
};

// Made on first use; later calls return the same set.
const TestPki& testPki();

}  // namespace kmstest
