#pragma once

// The key-management client's connection object: the connection parameters,
// the TLS context and session to the key server, the KMIP codec context and
// the Username-and-Password credential every request carries.
//
// Threading: not thread-safe. One CKmip belongs to one client, which calls it
// only under its own mutex, on the caller's thread. No threads are started.
//
// Every method returns 0 on success and -1 after logging its own line.
//
// Every reply must answer the request just sent: the same operation, the
// request's Unique Batch Item ID when the server echoes one, and for Get the
// requested Unique Identifier; a refusal of the credentials (Authentication
// Not Successful) that names no operation answers whatever was sent. A send
// or receive that failed or timed out, or a reply that answers something
// else, leaves the stream at an unknown place: the connection is then closed
// (isConnected() turns false), so no late or stray reply is ever read as the
// answer to a later request.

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
    // credentials answers with Item Not Found or Invalid Field. With the
    // block framing a second check follows: a server that reads requests by
    // their length answers the block's padding as further messages, and the
    // second check then reads one of those instead of its own answer.
    int checkServer();
    // True after a login check that found the server answering more than the
    // one message it was sent (the request framing does not match the server).
    bool framingMismatch() const { return m_framingMismatch; }
    // True after a login check that the server answered by turning the
    // credentials down (Authentication Not Successful or Invalid Message);
    // false after a connect, handshake or exchange that failed on the way.
    bool credentialsRefused() const { return m_credentialsRefused; }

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
    // One empty Destroy and its reply; the reply's reason, 256 when nothing
    // usable came back.
    int32_t loginProbe();
    // True when the decoded reply answers the request last sent.
    bool answersPendingRequest(const ResponseMessage* response) const;
    // Closes the connection after an exchange that left the stream unusable.
    void dropConnection();

    KMSConnectInfo m_info;
    SSL_CTX* m_pSslContext = nullptr;
    SSL* m_pSsl = nullptr;
    int m_fd = -1;  // owned by the TLS session once it exists
    KMIP* m_pKmipContext = nullptr;

    int32_t m_pendingOperation = 0;   // the operation of the request last sent; 0 none
    uint64_t m_batchSerial = 0;       // counts requests on this object
    uint8_t m_batchId[8] = {0};       // Unique Batch Item ID of the request last sent
    bool m_strayReply = false;        // the last receive read a reply to something else
    bool m_framingMismatch = false;   // see framingMismatch()
    bool m_credentialsRefused = false;  // see credentialsRefused()

    TextString m_username{nullptr, 0};
    TextString m_password{nullptr, 0};
    UsernamePasswordCredential m_credentialValue{nullptr, nullptr};
    Credential m_credential{KMIP_CRED_USERNAME_AND_PASSWORD, nullptr};
};

}  // namespace Cryvex
}  // namespace Velnor
