#pragma once

// The key-management client's connection object: the connection parameters,
// the TLS context and session to the key server, the KMIP codec context and
// the Username-and-Password credential every request carries.
//
// Threading: not thread-safe. One CKmip belongs to one client, which calls it
// only under its own mutex, on the caller's thread. No threads are started.
//
// Every method returns 0 on success and -1 after logging its own line.

#include "kmip/kmsconnectinfo.h"

#include "ttlv/kmipcodec.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

typedef struct ssl_ctx_st SSL_CTX;
typedef struct ssl_st SSL;

namespace Velnor {
namespace Cryvex {

class CKmip {
public:
    // Largest request and reply the client handles.
    static constexpr size_t kRequestBlockSize = 1024;
    static constexpr size_t kMaxKeyIdSize = 256;
    static constexpr size_t kMaxKeySize = 256;

    // Initialises the TLS library; harmless to repeat.
    static void initTlsLibrary();

    CKmip();
    ~CKmip();
    CKmip(const CKmip&) = delete;
    CKmip& operator=(const CKmip&) = delete;

    bool hasCodec() const { return m_pKmipContext != nullptr; }

    // Connects, verifies the server, logs in. 0 when connected.
    int connectToKMS(const KMSConnectInfo& info);
    // Frees the TLS session (closing the connection) and then the context.
    void disconnect();
    bool isConnected() const { return m_pSsl != nullptr; }

    // The login check: an empty Destroy that a server accepting the
    // credentials answers with Item Not Found or Invalid Field.
    int checkServer();

    // Creates an AES-256 key and appends its identifier to keyIdList[0].
    int createKey(std::vector<std::vector<uint8_t>>& keyIdList);
    // Fetches the key named by `name` (1 to 255 bytes) into key (capacity
    // *keyLength on entry, bytes written on success).
    int getKeyByName(const uint8_t* name, size_t nameLength, uint8_t* key, size_t* keyLength);

    // Steps, exposed for the connection's own tests.
    int initCertFiles();
    int verifyIPPort();
    int addUnamePwd();
    int getMessageRequestHead(ProtocolVersion* version, RequestHeader* header,
                              Authentication* authentication);
    int sendMessage(RequestMessage* request);
    int ReceiveMessage(void** responsePayload, int32_t* resultReason, ResponseMessage* response);
    int encodeRequestMessage(uint8_t* buffer, size_t size, RequestMessage* request);
    int createAES256Key(uint8_t* keyId, size_t* keyIdLength);
    int getAES256KeyByName(const uint8_t* name, size_t nameLength, size_t* keyLength,
                           uint8_t* keyBuffer);

    KMIP* codec() { return m_pKmipContext; }

private:
    // Sends one request of `operation` with `payload` under the request
    // head; 0 when it went out, -1 (logged) otherwise.
    int sendRequest(int32_t operation, void* payload);
    int readExact(uint8_t* buffer, size_t count, int64_t deadline, int* got);
    int writeAll(const uint8_t* buffer, size_t count, int64_t deadline, int* sent);
    int timeoutMs() const;
    void freeSession();
    int resultStep(ResponseMessage* response, void** responsePayload, int32_t* resultReason);

    KMSConnectInfo m_info;
    SSL_CTX* m_pSslContext = nullptr;
    SSL* m_pSsl = nullptr;
    int m_fd = -1;  // owned by the TLS session once it exists
    KMIP* m_pKmipContext = nullptr;

    TextString m_username{nullptr, 0};
    TextString m_password{nullptr, 0};
    UsernamePasswordCredential m_credentialValue{nullptr, nullptr};
    Credential m_credential{KMIP_CRED_USERNAME_AND_PASSWORD, nullptr};
};

}  // namespace Cryvex
}  // namespace Velnor
