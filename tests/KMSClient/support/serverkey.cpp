/*
 * Logs in to a key server with a client of its own, obtains one key and returns its identifier and
 * hex form. A failed login or an unexpected result leaves both strings empty.
 */
#include "serverkey.h"

#include "pykmipserver.h"
#include "testpki.h"

#include "KMSClient/kmsclient.h"

#include <openssl/crypto.h>

namespace kmstest {

ServerKey makeServerKey(int port, const char* password)
{
    ServerKey made;
    const TestPki& pki = testPki();
    Velnor::Cryvex::CKMSClient client;
    client.setRequestFraming(1);
    if (client.login(pki.clientCert.c_str(), pki.clientKey.c_str(), pki.caCert.c_str(), "127.0.0.1",
                     static_cast<unsigned>(port), "operator", password, kServerWaitMs) != 0)
        return made;
    unsigned char name[128] = {0};
    unsigned nameLen = sizeof(name);
    unsigned char key[64];
    unsigned keyLen = sizeof(key);
    // The lengths are checked before use: the key must be exactly 32 bytes, and the identifier
    // must fit its buffer before it is copied.
    if (client.getKey(name, nameLen, key, keyLen) == 0 && keyLen == 32 && nameLen <= sizeof(name)) {
        static const char* digits = "0123456789abcdef";
        made.id.assign(reinterpret_cast<char*>(name), nameLen);
        for (unsigned i = 0; i < keyLen; ++i) {
            // High half first: byte 0xA7 gives index 10, 'a', then index 7, '7'.
            made.hex += digits[key[i] >> 4];
            made.hex += digits[key[i] & 15];
        }
    }
    OPENSSL_cleanse(key, sizeof(key));
    client.logout();
    return made;
}

}  // namespace kmstest
