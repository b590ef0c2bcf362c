#pragma once

// Client of a key-management server (KMIP 1.0 over TLS).
//
// Use as a short exchange on the calling thread: construct, login, any number
// of getKey (or CDataOutputVkManagerClient::findPasswd), logout, destroy.
// Every call returns 0 on success and a small positive code on failure:
//   login:  1 a required text is null / no internal object; 2 an empty text,
//           a port above 65535 or a time-out below 200 ms; 3 connecting,
//           verifying the server or the credentials failed; 4 already connected;
//           8 the server answered the login check more than once: the request
//           framing (the setting KMSRequestFraming) does not match the server.
//   getKey: 1 null buffer / no internal object; 2 name longer than its
//           capacity or a key capacity of 0; 5 not logged in; 6 creating a
//           key failed or its identifier does not fit; 7 fetching the key
//           failed or the key does not fit. A send or receive that failed or
//           timed out, or a reply that does not answer its request, closes the
//           connection: the client is then logged out and the next getKey
//           gives 5 until the next login.
//   logout: 1 no internal object.
// The server is always verified: against caCertPath when given, else against
// the system's trust store, and its certificate must name `ip`.
//
// Threading: login, getKey and logout of one client are serialised by the
// client's own mutex, so a client may be shared between threads. The library
// starts no threads. Every buffer belongs to the caller.

#include "KMSClient/cryvexexport.h"

namespace Velnor {
namespace Cryvex {

class KMSClinetInternal;

class CRYVEX_EXPORT CKMSClient {
public:
    CKMSClient();
    // Logs out (when this is the last client using the connection) and
    // releases everything.
    ~CKMSClient();
    CKMSClient(const CKMSClient&) = delete;
    // The target uses the source's connection; no second connection is made.
    CKMSClient& operator=(const CKMSClient& other);

    int login(const char* clientCertPath, const char* clientKeyPath, const char* caCertPath,
              const char* ip, unsigned int port, const char* username, const char* password,
              unsigned int timeout);
    int logout();
    // keyName: the identifier, read up to its first NUL byte within
    // keyNameBufferLen bytes; empty = create a new AES-256 key and write its
    // identifier back. keyData receives the key; both lengths are capacities on
    // entry and byte counts on success.
    int getKey(unsigned char* keyName, unsigned int& keyNameBufferLen, unsigned char* keyData,
               unsigned int& keyDataBufferLen);

    // How requests go on the wire from the next login on: 0 (default) the
    // message in a zero-filled 1024-byte block, 1 exactly the message.
    // Returns 0, or 2 for any other value.
    int setRequestFraming(int framing);

    // After a login that gave 3: true when the server turned the user name,
    // password or client certificate down, false when connecting, the
    // handshake or the exchange failed before the server could answer.
    bool loginRefused();

private:
    KMSClinetInternal* m_pInternal;
};

}  // namespace Cryvex
}  // namespace Velnor
