#pragma once

// A key made on a key server for the tests that protect recordings with it:
// a client of its own logs in on the loopback port with the test PKI's
// client certificate as "operator" and has the server make an AES-256 key.

#include <string>

namespace kmstest {

struct ServerKey {
    std::string id;   // the server's identifier of the key; empty on failure
    std::string hex;  // the key's 32 bytes as lower-case hex
};

ServerKey makeServerKey(int port, const char* password);

}  // namespace kmstest
