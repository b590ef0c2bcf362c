#pragma once

#include "kmip/csecrettext.h"

#include <cstdint>
#include <string>

namespace Velnor {
namespace Cryvex {

// How a request is put on the wire.
enum KmsRequestFraming : int32_t {
    KMS_FRAMING_BLOCK = 0,  // the encoded message in a zero-filled 1024-byte block
    KMS_FRAMING_EXACT = 1,  // exactly the encoded message
};

// Parameters of one connection to a key server. Plain data; the password is
// held in wiped storage.
struct KMSConnectInfo {
    std::string ip;
    int32_t port = 0;
    std::string username;
    CSecretText password;
    std::string clientCertPath;
    std::string clientKeyPath;
    std::string caCertPath;
    std::string checkMethod;  // "Cert": system trust store; "PeerCert": the CA file
    int32_t timeout = -1;     // milliseconds; -1 reads as 3000
    int32_t requestFraming = KMS_FRAMING_BLOCK;
};

}  // namespace Cryvex
}  // namespace Velnor
