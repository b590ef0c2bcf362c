/*
 * Offers login, key creation or fetch, and logout on top of CKmip, reporting each outcome as a
 * small integer with 0 for success. The state sits in a KMSClinetInternal that clients share after
 * an assignment; its reference count decides who logs out and who deletes it. Calls test the
 * pointers first and then take the internal mutex, so the calls of sharing clients run one after
 * another. A login must succeed before getKey, and a failed exchange that closes the connection
 * makes a new login necessary.
 */
#include "KMSClient/kmsclient.h"

#include "kmip/kmslog.h"
#include "kmsclinetinternal.h"

#include <openssl/crypto.h>

#include <climits>
#include <cstring>
#include <mutex>
#include <new>
#include <vector>

namespace Velnor {
namespace Cryvex {
namespace {

// Inclusive: 200 passes and 199 is refused.
constexpr unsigned int kMinTimeoutMs = 200;
constexpr unsigned int kMaxPort = 65535;

// On entry `length` is the buffer's capacity, on success the number of bytes copied. The whole
// buffer is zeroed first, so a shorter value leaves no old bytes behind it. On result 7 buffer and
// length are unchanged.
int copyVectorToArray(const char* label, unsigned char* buffer, unsigned int& length,
                      const std::vector<uint8_t>& bytes)
{
    if (bytes.size() > length) {
        KMS_LOG(3, "%s size is too small, current size: %u, need size: %u \n", label, length,
                static_cast<unsigned>(bytes.size()));
        return 7;
    }
    std::memset(buffer, 0, length);
    if (!bytes.empty())
        std::memcpy(buffer, bytes.data(), bytes.size());
    length = static_cast<unsigned int>(bytes.size());
    return 0;
}

void releaseInternal(KMSClinetInternal* internal)
{
    // fetch_sub returns the count before the decrement, so 1 means this was the last reference.
    if (internal && internal->references.fetch_sub(1) == 1)
        delete internal;
}

}  // namespace

KMSClinetInternal::KMSClinetInternal()
{
    kmip = new (std::nothrow) CKmip;
    // A CKmip without its codec counts as not created, so later calls need only test kmip for
    // null.
    if (kmip && !kmip->hasCodec()) {
        delete kmip;
        kmip = nullptr;
    }
}

KMSClinetInternal::~KMSClinetInternal() { delete kmip; }

CKMSClient::CKMSClient() : m_pInternal(new (std::nothrow) KMSClinetInternal)
{
    if (!m_pInternal) {
        KMS_LOG(2, "new internal object failed \n");
        return;
    }
    if (!m_pInternal->kmip)
        KMS_LOG(2, "new KMS object failed \n");
    CKmip::initTlsLibrary();
}

CKMSClient::~CKMSClient()
{
    // Only the last holder logs out; other clients would otherwise lose the connection they share.
    // It comes before the release, which may delete the object logout() uses.
    if (m_pInternal && m_pInternal->references.load() == 1)
        logout();
    releaseInternal(m_pInternal);
    m_pInternal = nullptr;
}

CKMSClient& CKMSClient::operator=(const CKMSClient& other)
{
    if (this == &other || m_pInternal == other.m_pInternal)
        return *this;
    if (other.m_pInternal)
        other.m_pInternal->references.fetch_add(1);
    if (m_pInternal && m_pInternal->references.load() == 1)
        logout();
    releaseInternal(m_pInternal);
    m_pInternal = other.m_pInternal;
    return *this;
}

// The value is only stored here; login copies it into the connect parameters, so a change takes
// effect at the next login.
int CKMSClient::setRequestFraming(int framing)
{
    if (framing != KMS_FRAMING_BLOCK && framing != KMS_FRAMING_EXACT)
        return 2;
    if (!m_pInternal)
        return 1;
    std::lock_guard<Tolva::CMutex> guard(m_pInternal->mutex);
    m_pInternal->requestFraming = framing;
    return 0;
}

int CKMSClient::login(const char* clientCertPath, const char* clientKeyPath, const char* caCertPath,
                      const char* ip, unsigned int port, const char* username, const char* password,
                      unsigned int timeout)
{
    if (!clientCertPath || !clientKeyPath || !ip || !username || !password) {
        KMS_LOG(2, "param NULL pointer error \n");
        return 1;
    }
    if (!*clientCertPath || !*clientKeyPath || !*ip || !*username || !*password || port > kMaxPort ||
        timeout < kMinTimeoutMs) {
        KMS_LOG(3, "param illegal, timeout should bigger than 200, port should be 0~65535, other should not empty but CAPath \n");
        return 2;
    }
    // Tested before locking because the mutex itself lives in the internal object.
    if (!m_pInternal || !m_pInternal->kmip) {
        KMS_LOG(2, "NULL pointer error \n");
        return 1;
    }
    std::lock_guard<Tolva::CMutex> guard(m_pInternal->mutex);
    if (m_pInternal->connected) {
        KMS_LOG(3, "connection is established, please logout first if to relogin \n");
        return 4;
    }
    KMSConnectInfo info;
    info.ip = ip;
    info.port = static_cast<int32_t>(port);
    info.username = username;
    info.password.assign(password, std::strlen(password));
    info.clientCertPath = clientCertPath;
    info.clientKeyPath = clientKeyPath;
    // Clamped because a large unsigned value would turn negative: 4294967295 would become -1,
    // which KMSConnectInfo reads as 3000 ms.
    info.timeout = timeout > static_cast<unsigned int>(INT_MAX) ? INT_MAX : static_cast<int32_t>(timeout);
    info.requestFraming = m_pInternal->requestFraming;
    info.checkMethod = "Cert";
    if (caCertPath && *caCertPath) {
        info.caCertPath = caCertPath;
        info.checkMethod = "PeerCert";
    }
    // Cleared first so the flag speaks of this attempt alone; a framing mismatch returns with it
    // still false.
    m_pInternal->loginRefused = false;
    if (m_pInternal->kmip->connectToKMS(info) != 0) {
        if (m_pInternal->kmip->framingMismatch()) {
            KMS_LOG(3, "connect to KMS failed: the server answers more than once per request, the setting KMSRequestFraming does not match the server \n");
            return 8;
        }
        m_pInternal->loginRefused = m_pInternal->kmip->credentialsRefused();
        KMS_LOG(3, "connect to KMS failed \n");
        return 3;
    }
    m_pInternal->connected = true;
    return 0;
}

bool CKMSClient::loginRefused()
{
    if (!m_pInternal)
        return false;
    std::lock_guard<Tolva::CMutex> guard(m_pInternal->mutex);
    return m_pInternal->loginRefused;
}

// Does not look at `connected`, so logging out twice also returns 0. Clients sharing the internal
// object are logged out too.
int CKMSClient::logout()
{
    if (!m_pInternal || !m_pInternal->kmip) {
        KMS_LOG(2, "NULL pointer error \n");
        return 1;
    }
    std::lock_guard<Tolva::CMutex> guard(m_pInternal->mutex);
    m_pInternal->kmip->disconnect();
    m_pInternal->connected = false;
    return 0;
}

// A non-empty keyName is looked up; an empty one makes the server create a key, whose name is
// written back to keyName before the key is fetched. Both lengths are capacities on entry and
// actual sizes on success. Results: 1 null pointer, 2 bad argument, 5 not logged in, 6 creation
// failed, 7 fetch failed or key buffer too small.
int CKMSClient::getKey(unsigned char* keyName, unsigned int& keyNameBufferLen, unsigned char* keyData,
                       unsigned int& keyDataBufferLen)
{
    if (!keyName || !keyData) {
        KMS_LOG(2, "param NULL pointer error \n");
        return 1;
    }
    if (!m_pInternal || !m_pInternal->kmip) {
        KMS_LOG(2, "NULL pointer error \n");
        return 1;
    }
    std::lock_guard<Tolva::CMutex> guard(m_pInternal->mutex);
    // A failed exchange that closed the connection logged the client out.
    const auto noteClosedConnection = [this] {
        if (!m_pInternal->kmip->isConnected())
            m_pInternal->connected = false;
    };
    // The name ends at its first NUL byte; it is never read past the capacity.
    const void* nul = std::memchr(keyName, 0, keyNameBufferLen);
    // "abc" and a NUL in a 64-byte buffer give 3; without a NUL all 64 bytes are the name.
    const size_t nameLength =
        nul ? static_cast<size_t>(static_cast<const unsigned char*>(nul) - keyName) : keyNameBufferLen;
    if (nameLength > keyNameBufferLen || keyDataBufferLen == 0) {
        KMS_LOG(3, "keyNameLen > keyNameBufferLen || 0 == keyDataBufferLen \n");
        return 2;
    }
    if (!m_pInternal->connected) {
        KMS_LOG(3, "connection is not established, please login first \n");
        return 5;
    }
    CKmip* kmip = m_pInternal->kmip;
    std::vector<uint8_t> name;
    if (nameLength > 0) {
        name.assign(keyName, keyName + nameLength);
        keyNameBufferLen = static_cast<unsigned int>(nameLength);
    } else {
        std::vector<std::vector<uint8_t>> keyIdList(1);
        if (kmip->createKey(keyIdList) != 0) {
            noteClosedConnection();
            KMS_LOG(3, "createKey fail! \n");
            return 6;
        }
        if (copyVectorToArray("keyNameBuffer", keyName, keyNameBufferLen, keyIdList[0]) != 0) {
            KMS_LOG(3, "createKey fail! \n");
            return 6;
        }
        name = keyIdList[0];
    }

    // Holds the key in clear on the stack, so both exits below cleanse it.
    uint8_t key[CKmip::kMaxKeySize] = {0};
    size_t keyLength = sizeof(key);
    if (kmip->getKeyByName(name.data(), name.size(), key, &keyLength) != 0) {
        noteClosedConnection();
        OPENSSL_cleanse(key, sizeof(key));
        KMS_LOG(3, "GetKey fail! \n");
        return 7;
    }
    int result = 0;
    // A 32-byte key for a 16-byte buffer returns 7 with keyData and its length untouched; the
    // needed size appears only in the log.
    if (keyLength > keyDataBufferLen) {
        KMS_LOG(3, "%s size is too small, current size: %u, need size: %u \n", "keyDataBuffer", keyDataBufferLen,
                static_cast<unsigned>(keyLength));
        result = 7;
    } else {
        std::memset(keyData, 0, keyDataBufferLen);
        std::memcpy(keyData, key, keyLength);
        keyDataBufferLen = static_cast<unsigned int>(keyLength);
    }
    OPENSSL_cleanse(key, sizeof(key));
    return result;
}

}  // namespace Cryvex
}  // namespace Velnor
