/*
 * Runs the TLS connection to a KMIP server and exchanges one request and one reply at a time over
 * it. connectToKMS loads certificates, connects and verifies the server, sets the credential and
 * checks it, and undoes everything when a step fails. After that, sendMessage encodes and writes a
 * request and ReceiveMessage reads, decodes and matches its reply. Both use the shared
 * m_pKmipContext, which is bound to a buffer only for one message. When a transfer leaves the
 * stream at an unknown place the connection is closed, and connectToKMS must run again.
 */
#include "kmip/ckmip.h"

#include "kmip/kmslog.h"
#include "kmip/nosigpipebio.h"

#include <tolvane/ctime.h>

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

namespace Velnor {
namespace Cryvex {
namespace {

constexpr int kDefaultTimeoutMs = 3000;
// A TTLV item starts with a 3-byte tag, a 1-byte type and a 4-byte length that does not count
// these 8 bytes.
constexpr size_t kHeadSize = 8;

// An encrypted client key is never unlocked from a terminal prompt.
int refusePassword(char* /*buffer*/, int /*size*/, int /*rwflag*/, void* /*userdata*/) { return 0; }

// Peeks at the newest queued OpenSSL error and leaves the queue as it is; the text is empty when
// nothing is queued.
std::string lastTlsError()
{
    char text[512] = {0};
    const unsigned long code = ERR_peek_last_error();
    if (code)
        ERR_error_string_n(code, text, sizeof(text) - 1);
    return text;
}

// Clamped to between 0 and the largest int, because poll takes an int and would wait without limit
// on a negative one.
int remainingMs(int64_t deadline)
{
    const int64_t left = deadline - Tolva::CTime::getCurrentMilliSecond();
    if (left <= 0)
        return 0;
    return left > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(left);
}

// Moves count bytes through io(done, n) (one TLS read or write of n bytes at
// offset done) until all are through, io fails or the deadline passes. 0 when
// all went; *moved gets the bytes moved, or io's result when none were.
template <class Io>
int transferAll(Io io, size_t count, int64_t deadline, int* moved)
{
    size_t done = 0;
    while (done < count) {
        // The deadline is tested between calls only; a call already running is bounded by the
        // socket's own time-out, set in verifyIPPort.
        if (remainingMs(deadline) <= 0)
            break;
        ERR_clear_error();
        const int result = io(done, static_cast<int>(count - done));
        // A failure after some progress reports the progress: 5 of 8 bytes read and then an error
        // gives 5, while an error on the first call gives its result code.
        if (result <= 0) {
            *moved = done > 0 ? static_cast<int>(done) : result;
            return -1;
        }
        done += static_cast<size_t>(result);
    }
    *moved = static_cast<int>(done);
    return done == count ? 0 : -1;
}

// Waits until fd is ready for `events` or the deadline passes: 1 ready, 0 time-out, -1 error.
int waitFor(int fd, short events, int64_t deadline)
{
    for (;;) {
        // Worked out again on each pass, so a signal that interrupts poll does not lengthen the
        // wait.
        const int left = remainingMs(deadline);
        if (left <= 0)
            return 0;
        pollfd entry{fd, events, 0};
        const int result = ::poll(&entry, 1, left);
        // poll also returns a positive count for POLLERR and POLLHUP, so ready means only that the
        // next socket call will not block; the caller must still find out whether it succeeded.
        if (result > 0)
            return 1;
        if (result == 0)
            return 0;
        if (errno != EINTR)
            return -1;
    }
}

// Decides how verifyIPPort matches the certificate; the buffer is sized for IPv6 and so holds an
// IPv4 address too.
bool isIpLiteral(const std::string& text)
{
    unsigned char buffer[sizeof(in6_addr)];
    return ::inet_pton(AF_INET, text.c_str(), buffer) == 1 ||
           ::inet_pton(AF_INET6, text.c_str(), buffer) == 1;
}

}  // namespace

void CKmip::initTlsLibrary()
{
    OPENSSL_init_ssl(OPENSSL_INIT_LOAD_SSL_STRINGS | OPENSSL_INIT_LOAD_CRYPTO_STRINGS, nullptr);
}

CKmip::CKmip()
{
    m_pKmipContext = static_cast<KMIP*>(std::calloc(1, sizeof(KMIP)));
    // A constructor cannot return a code, so a failed set-up leaves the pointer null, and
    // addUnamePwd, encodeRequestMessage, sendMessage and ReceiveMessage each test for it.
    if (m_pKmipContext && kmip_init(m_pKmipContext, nullptr, 0, KMIP_1_0) != KMIP_OK) {
        kmip_destroy(m_pKmipContext);
        std::free(m_pKmipContext);
        m_pKmipContext = nullptr;
    }
    if (!m_pKmipContext)
        KMIP_LOG(2, "new KMIP fail");
}

CKmip::~CKmip()
{
    // Must come before kmip_destroy, because disconnect still removes the credentials from the
    // context.
    disconnect();
    if (m_pKmipContext) {
        kmip_destroy(m_pKmipContext);
        std::free(m_pKmipContext);
        m_pKmipContext = nullptr;
    }
    m_info.password.clear();
}

int CKmip::timeoutMs() const { return m_info.timeout == -1 ? kDefaultTimeoutMs : m_info.timeout; }

void CKmip::freeSession()
{
    // The SSL object owns the descriptor once its BIO is attached, so at most one of the two
    // branches closes it. m_fd goes back to -1 to prevent a second close of a number the system
    // may have reused.
    if (m_pSsl) {
        SSL_free(m_pSsl);  // frees the socket BIO, which closes the descriptor
        m_pSsl = nullptr;
        m_fd = -1;
    } else if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
}

// Can be called connected or not, since each resource is tested and then cleared.
// m_framingMismatch and m_credentialsRefused are left alone, so they can still be read after the
// connection is gone.
void CKmip::disconnect()
{
    freeSession();
    if (m_pSslContext) {
        SSL_CTX_free(m_pSslContext);
        m_pSslContext = nullptr;
    }
    // The password is needed only while connected.
    if (m_pKmipContext)
        kmip_remove_credentials(m_pKmipContext);
    // m_password borrows the bytes of m_info.password, so the borrowed pointers are dropped before
    // the string is cleared.
    m_password = TextString{nullptr, 0};
    m_credentialValue.password = nullptr;
    m_info.password.clear();
    m_pendingOperation = 0;
}

void CKmip::dropConnection()
{
    if (!m_pSsl)
        return;
    KMIP_LOG(3, "connection closed: the stream no longer lines up with the requests");
    disconnect();
}

int CKmip::connectToKMS(const KMSConnectInfo& info)
{
    // An existing context stands for an existing connection: the call succeeds at once and the new
    // info is ignored. To use other settings, disconnect first.
    if (m_pSslContext)
        return 0;
    m_framingMismatch = false;
    m_credentialsRefused = false;
    ERR_clear_error();
    m_pSslContext = SSL_CTX_new(TLS_client_method());
    if (!m_pSslContext) {
        KMIP_LOG(2, "SSL_CTX_new fail");
        return -1;
    }
    SSL_CTX_set_options(m_pSslContext, SSL_OP_NO_SSLv3 | SSL_OP_CLEANSE_PLAINTEXT);
    SSL_CTX_set_min_proto_version(m_pSslContext, TLS1_VERSION);
    SSL_CTX_set_cipher_list(m_pSslContext,
                            "ALL:!EXPORT:!LOW:!aNULL:!eNULL:!SSLv2:!DES:!RC4:!3DES:!SHA1:!IDEA");
    SSL_CTX_set_mode(m_pSslContext, SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
    SSL_CTX_set_default_passwd_cb(m_pSslContext, refusePassword);

    // Kept as a member because addUnamePwd stores pointers into its strings, which must stay valid
    // for as long as the credential is in use.
    m_info = info;

    int result = 0;
    // The order matters: SSL_new in verifyIPPort takes over the context's certificates and verify
    // mode, so initCertFiles has to finish first. The chain stops at the first step that fails.
    if (initCertFiles() != 0) {
        KMIP_LOG(3, "initCertFiles fail");
        result = -1;
    } else if (verifyIPPort() != 0) {
        KMIP_LOG(3, "verifyIPPort and Certificates fail, ip: %s, port: %d", m_info.ip.c_str(), m_info.port);
        result = -1;
    } else if (addUnamePwd() != 0) {
        KMIP_LOG(3, "add UserName and PassWord fail");
        result = -1;
    } else if (checkServer() != 0) {
        KMIP_LOG(3, "check UserName and PassWord fail");
        result = -1;
    }
    // Clears the half-made context too; otherwise the next call would take it for a live
    // connection.
    if (result != 0)
        disconnect();
    return result;
}

int CKmip::initCertFiles()
{
    if (!m_pSslContext) {
        KMIP_LOG(2, "m_pSslContext is NULL");
        return -1;
    }
    int result = SSL_CTX_use_certificate_chain_file(m_pSslContext, m_info.clientCertPath.c_str());
    if (result != 1) {
        KMIP_LOG(3, "loading the client certificate failed, error: %d, clientCertPath: %s", result,
                 m_info.clientCertPath.c_str());
        return -1;
    }
    // Loaded after the certificate, so OpenSSL also rejects a key that does not belong to it.
    result = SSL_CTX_use_PrivateKey_file(m_pSslContext, m_info.clientKeyPath.c_str(), SSL_FILETYPE_PEM);
    if (result != 1) {
        KMIP_LOG(3, "initCertFiles: loading the client key failed, error: %d, clientKeyPath: %s", result,
                 m_info.clientKeyPath.c_str());
        return -1;
    }
    if (m_info.checkMethod == "PeerCert") {
        result = SSL_CTX_load_verify_locations(m_pSslContext, m_info.caCertPath.c_str(), nullptr);
        if (result != 1) {
            KMIP_LOG(3, "loading the CA certificate failed, error: %d, caCertPath: %s", result,
                     m_info.caCertPath.c_str());
            return -1;
        }
    } else if (m_info.checkMethod == "Cert") {
        // No CA file given: the server is verified against the system's trust store.
        result = SSL_CTX_set_default_verify_paths(m_pSslContext);
        if (result != 1) {
            KMIP_LOG(3, "loading the CA certificate failed, error: %d, caCertPath: %s", result,
                     "(system trust store)");
            return -1;
        }
    } else {
        KMIP_LOG(3, "not support check method: %s", m_info.checkMethod.c_str());
        return -1;
    }
    SSL_CTX_set_verify(m_pSslContext, SSL_VERIFY_PEER | SSL_VERIFY_FAIL_IF_NO_PEER_CERT, nullptr);
    return 0;
}

int CKmip::verifyIPPort()
{
    m_pSsl = SSL_new(m_pSslContext);
    if (!m_pSsl) {
        KMIP_LOG(2, "BIO_new_ssl_connect fail");
        return -1;
    }
    char portText[16] = {0};
    const int portLen = std::snprintf(portText, sizeof(portText), "%d", m_info.port);
    if (portLen <= 0 || portLen >= static_cast<int>(sizeof(portText))) {
        KMIP_LOG(2, "sprintf port fail, portLen: %d", portLen);
        return -1;
    }

    // The server's name or address must match its certificate.
    if (isIpLiteral(m_info.ip)) {
        // Set before the handshake, because the check is part of chain verification. An address is
        // matched against the certificate's IP entries.
        if (X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(m_pSsl), m_info.ip.c_str()) != 1) {
            KMIP_LOG(2, "BIO_new_ssl_connect fail");
            return -1;
        }
    } else {
        // The host name is also sent as SNI, which lets a server with several certificates choose
        // the right one; SNI does not allow IP literals.
        if (SSL_set1_host(m_pSsl, m_info.ip.c_str()) != 1 ||
            SSL_set_tlsext_host_name(m_pSsl, m_info.ip.c_str()) != 1) {
            KMIP_LOG(2, "BIO_new_ssl_connect fail");
            return -1;
        }
    }

    const int timeout = timeoutMs();
    const int64_t start = Tolva::CTime::getCurrentMilliSecond();
    // One deadline serves every address and the handshake. With 3000 ms, a first address that is
    // refused after 1000 ms leaves 2000 ms for the rest.
    const int64_t deadline = start + timeout;

    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICSERV;
    addrinfo* addresses = nullptr;
    if (::getaddrinfo(m_info.ip.c_str(), portText, &hints, &addresses) != 0 || !addresses) {
        KMIP_LOG(3, "BIO_should_retry fail");
        return -1;
    }
    int fd = -1;
    bool timedOut = false;
    for (addrinfo* a = addresses; a && fd < 0 && !timedOut; a = a->ai_next) {
        // Non-blocking, so that connect returns at once and waitFor can apply the deadline.
        fd = ::socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol);
        if (fd < 0)
            continue;
        if (::connect(fd, a->ai_addr, a->ai_addrlen) != 0) {
            bool connected = false;
            if (errno == EINPROGRESS) {
                const int ready = waitFor(fd, POLLOUT, deadline);
                int error = 0;
                socklen_t length = sizeof(error);
                // A writable socket means only that the attempt has ended; SO_ERROR tells whether
                // it succeeded.
                if (ready == 1 && ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0)
                    connected = true;
                else if (ready == 0)
                    timedOut = true;
            }
            // A refused address puts fd back to -1, which lets the loop try the next one; a
            // time-out ends the loop, as no time is left.
            if (!connected) {
                ::close(fd);
                fd = -1;
            }
        }
    }
    ::freeaddrinfo(addresses);
    if (fd < 0) {
        if (timedOut)
            KMIP_LOG(3, "BIO_do_connect timeout");
        else
            KMIP_LOG(3, "BIO_should_retry fail");
        return -1;
    }

    // Until SSL_set_bio the descriptor is held only by a local, so a failure here closes it by
    // hand; afterwards m_pSsl owns it through the BIO, and the later error returns leave closing
    // to disconnect.
    BIO* bio = createNoSigPipeSocketBio(fd);
    if (!bio) {
        ::close(fd);
        KMIP_LOG(2, "BIO_new_ssl_connect fail");
        return -1;
    }
    SSL_set_bio(m_pSsl, bio, bio);
    m_fd = fd;
    SSL_set_connect_state(m_pSsl);

    for (;;) {
        // SSL_get_error also looks at the thread's error queue, so an old entry could make a mere
        // wait look like a failure.
        ERR_clear_error();
        const int result = SSL_do_handshake(m_pSsl);
        if (result == 1)
            break;
        const int error = SSL_get_error(m_pSsl, result);
        int ready = -1;
        if (error == SSL_ERROR_WANT_READ)
            ready = waitFor(fd, POLLIN, deadline);
        else if (error == SSL_ERROR_WANT_WRITE)
            ready = waitFor(fd, POLLOUT, deadline);
        if (ready == 1)
            continue;
        if (ready == 0) {
            KMIP_LOG(3, "BIO_do_connect timeout");
            return -1;
        }
        const long verify = SSL_get_verify_result(m_pSsl);
        if (verify != X509_V_OK)
            KMIP_LOG(3, "server certificate refused: %s", X509_verify_cert_error_string(verify));
        KMIP_LOG(3, "BIO_should_retry fail");
        return -1;
    }
    // SSL_get_verify_result also gives X509_V_OK when the peer sent no certificate, hence the
    // second test.
    if (SSL_get_verify_result(m_pSsl) != X509_V_OK || !SSL_get0_peer_certificate(m_pSsl)) {
        KMIP_LOG(3, "BIO_should_retry fail");
        return -1;
    }

    // From here on reads and writes block, with the socket time-outs in place of poll; transferAll
    // relies on that, since it takes a result of 0 or less as a failure and does not wait and
    // retry.
    const int flags = ::fcntl(fd, F_GETFL, 0);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        KMIP_LOG(3, "ioctlsocket set ioBlock failed");
        return -1;
    }
    timeval tv{};
    tv.tv_sec = timeout / 1000;
    // The rest below a second, in microseconds: 2500 ms gives 2 s and 500000 us.
    tv.tv_usec = (timeout % 1000) * 1000;
    if (::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof(tv)) != 0) {
        KMIP_LOG(3, "Set SO_RCVTIMEO failed! fd: %d", fd);
        return -1;
    }
    if (::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof(tv)) != 0) {
        KMIP_LOG(3, "Set SO_SNDTIMEO failed! fd: %d", fd);
        return -1;
    }
    KMIP_LOG(6, "ok, set read and write timeout: %d", timeout);
    return 0;
}

int CKmip::addUnamePwd()
{
    if (!m_pKmipContext) {
        KMIP_LOG(2, "param illegal, m_pKmipContext: %p", static_cast<void*>(m_pKmipContext));
        return -1;
    }
    // The text fields borrow the strings in m_info instead of copying them, so m_info must not
    // change while the credential is set.
    m_username.value = const_cast<char*>(m_info.username.c_str());
    m_username.size = m_info.username.size();
    m_password.value = m_info.password.data();
    m_password.size = m_info.password.size();
    m_credentialValue.username = &m_username;
    m_credentialValue.password = &m_password;
    m_credential.credential_type = KMIP_CRED_USERNAME_AND_PASSWORD;
    m_credential.credential_value = &m_credentialValue;
    kmip_remove_credentials(m_pKmipContext);
    if (kmip_add_credential(m_pKmipContext, &m_credential) != KMIP_OK) {
        KMIP_LOG(3, "kmip_add_credential error");
        return -1;
    }
    return 0;
}

// On success the context stays bound to buffer, because sendMessage works out the encoded length
// from index; on failure it is unbound here.
int CKmip::encodeRequestMessage(uint8_t* buffer, size_t size, RequestMessage* request)
{
    if (!m_pKmipContext || !buffer) {
        KMIP_LOG(2, "param illegal, m_pKmipContext: %p, buffer: %p", static_cast<void*>(m_pKmipContext),
                 static_cast<void*>(buffer));
        return -1;
    }
    kmip_set_buffer(m_pKmipContext, buffer, size);
    kmip_reset(m_pKmipContext);
    const int result = kmip_encode_request_message(m_pKmipContext, request);
    if (result != KMIP_OK) {
        kmip_unbind(m_pKmipContext);
        KMIP_LOG(3, "kmip_encode_request_message fail, errerCode: %d", result);
        return -1;
    }
    return 0;
}

int CKmip::writeAll(const uint8_t* buffer, size_t count, int64_t deadline, int* sent)
{
    // A blocking socket only asks to be retried when its send time-out expired.
    return transferAll(
        [this, buffer](size_t done, int n) { return SSL_write(m_pSsl, buffer + done, n); }, count, deadline, sent);
}

int CKmip::readExact(uint8_t* buffer, size_t count, int64_t deadline, int* got)
{
    return transferAll([this, buffer](size_t done, int n) { return SSL_read(m_pSsl, buffer + done, n); }, count,
                       deadline, got);
}

int CKmip::sendMessage(RequestMessage* request)
{
    if (!m_pSsl || !m_pKmipContext) {
        KMIP_LOG(2, "param illegal, m_pBio: %p, m_pKmipContext: %p", static_cast<void*>(m_pSsl),
                 static_cast<void*>(m_pKmipContext));
        return -1;
    }
    auto* block = static_cast<uint8_t*>(m_pKmipContext->calloc_func(m_pKmipContext->state, 1, kRequestBlockSize));
    if (!block) {
        KMIP_LOG(2, "calloc_func fail, bufferTotalSize: %d", static_cast<int>(kRequestBlockSize));
        return -1;
    }
    int result = -1;
    bool dropAfter = false;
    if (encodeRequestMessage(block, kRequestBlockSize, request) != 0) {
        KMIP_LOG(3, "encodeRequestMessage fail");
    } else {
        const size_t encoded = static_cast<size_t>(m_pKmipContext->index - m_pKmipContext->buffer);
        // A 200-byte message is sent as 200 bytes with exact framing, otherwise as the whole
        // block.
        const size_t length = m_info.requestFraming == KMS_FRAMING_EXACT ? encoded : kRequestBlockSize;
        int sent = 0;
        const int64_t deadline = Tolva::CTime::getCurrentMilliSecond() + timeoutMs();
        if (writeAll(block, length, deadline, &sent) != 0) {
            const std::string error = lastTlsError();
            KMIP_LOG(3, "BIO_write fail, bufferToSendLength: %d, sentLength(or errorCode): %d, msg: %s",
                     static_cast<int>(length), sent, error.c_str());
            dropAfter = true;
        } else {
            result = 0;
        }
    }
    // The encoded request may hold the password, so the block is wiped on success and failure
    // alike.
    kmip_wipe_and_free(m_pKmipContext, block, kRequestBlockSize);
    kmip_unbind(m_pKmipContext);
    if (dropAfter)
        dropConnection();  // part of a request may be on the wire
    return result;
}

// On success responsePayload points into response, so response must outlive its use. A return of
// -1 does not by itself mean the connection is lost: a complete reply carrying an error status
// keeps it open, and resultReason then holds the server's reason.
int CKmip::ReceiveMessage(void** responsePayload, int32_t* resultReason, ResponseMessage* response)
{
    if (!m_pSsl || !responsePayload || !m_pKmipContext || !resultReason || !response) {
        KMIP_LOG(2, "param illegal, m_pBio: %p, pResponsePayload: %p, m_pKmipContext: %p",
                 static_cast<void*>(m_pSsl), static_cast<void*>(responsePayload),
                 static_cast<void*>(m_pKmipContext));
        return -1;
    }
    KMIP* ctx = m_pKmipContext;
    size_t blockSize = kHeadSize;
    auto* block = static_cast<uint8_t*>(ctx->calloc_func(ctx->state, 1, blockSize));
    if (!block) {
        KMIP_LOG(2, "calloc_func fail, need bufferReceiveSize: %d", static_cast<int>(kHeadSize));
        m_pendingOperation = 0;
        dropConnection();  // the reply stays unread on the stream
        return -1;
    }
    const int64_t deadline = Tolva::CTime::getCurrentMilliSecond() + timeoutMs();
    int result = -1;
    int got = 0;
    // Cleared once a whole reply to the pending request has been read: every
    // other way out leaves the stream at an unknown place.
    bool dropAfter = true;
    m_strayReply = false;
    do {
        if (readExact(block, kHeadSize, deadline, &got) != 0) {
            const std::string error = lastTlsError();
            KMIP_LOG(3, "1st BIO_read len not enough, bufferNeedReceiveLen: %d, recvLen: %d, msg: %s",
                     static_cast<int>(kHeadSize), got, error.c_str());
            break;
        }
        kmip_set_buffer(ctx, block, kHeadSize);
        ctx->index += 4;
        int32_t declared = 0;
        if (kmip_decode_int32_be(ctx, &declared) != KMIP_OK) {
            KMIP_LOG(2, "m_pKmipContext memory is less than: %d Bytes for decode", static_cast<int>(kHeadSize));
            kmip_reset(ctx);
            kmip_unbind(ctx);
            break;
        }
        kmip_reset(ctx);
        kmip_unbind(ctx);
        // Read as unsigned, so a declared -1 becomes 4294967295 and fails the size limit instead
        // of passing as a small number.
        const uint32_t length = static_cast<uint32_t>(declared);
        if (length > ctx->max_message_size) {
            KMIP_LOG(2, "m_pKmipContext memory is too small, needSize: %d, realSize: %d", declared,
                     static_cast<int>(ctx->max_message_size));
            break;
        }
        auto* grown = static_cast<uint8_t*>(ctx->realloc_func(ctx->state, block, length + kHeadSize));
        if (!grown) {
            KMIP_LOG(2, "realloc_func fail, need bufferReceiveSize: %d", static_cast<int>(length + kHeadSize));
            break;
        }
        // The reallocation may have moved the block. When it fails, the old pointer and blockSize
        // are still right for the wipe at the end.
        block = grown;
        blockSize = length + kHeadSize;
        std::memset(block + kHeadSize, 0, length);
        if (length > 0 && readExact(block + kHeadSize, length, deadline, &got) != 0) {
            const std::string error = lastTlsError();
            KMIP_LOG(3, "2nd BIO_read len not enough, bufferNeedReceiveLen: %d, recvLen: %d, msg: %s",
                     static_cast<int>(length), got, error.c_str());
            break;
        }
        kmip_set_buffer(ctx, block, blockSize);
        kmip_reset(ctx);
        if (kmip_decode_response_message(ctx, response) != KMIP_OK) {
            KMIP_LOG(3, "kmip_decode_response_message fail");
            break;
        }
        if (m_pendingOperation != 0 && !answersPendingRequest(response)) {
            const int32_t operation =
                response->batch_count >= 1 && response->batch_items ? response->batch_items[0].operation : 0;
            KMIP_LOG(3, "the reply does not answer the request, operation: %d, expected: %d, batch_count: %d",
                     operation, m_pendingOperation, static_cast<int>(response->batch_count));
            m_strayReply = true;
            break;
        }
        // The stream is at a message boundary now, so even a refusal reported by resultStep leaves
        // the connection usable.
        dropAfter = false;
        result = resultStep(response, responsePayload, resultReason);
    } while (false);
    // A reply may carry key material; blockSize has followed the growth, so the wipe covers the
    // whole block.
    kmip_wipe_and_free(ctx, block, blockSize);
    kmip_unbind(ctx);
    m_pendingOperation = 0;
    if (dropAfter)
        dropConnection();
    return result;
}

bool CKmip::answersPendingRequest(const ResponseMessage* response) const
{
    if (response->batch_count != 1 || !response->batch_items)
        return false;
    const ResponseBatchItem& item = response->batch_items[0];
    // A server that refuses the credentials may answer the message as a whole,
    // naming no operation.
    const bool refusedMessage = item.operation == 0 && item.result_status != KMIP_STATUS_SUCCESS &&
                                item.result_reason == KMIP_REASON_AUTHENTICATION_NOT_SUCCESSFUL;
    if (item.operation != m_pendingOperation && !refusedMessage)
        return false;
    // A server need not echo the batch item's identifier; one it echoes must be ours.
    const ByteString* id = item.unique_batch_item_id;
    if (id && (id->size != sizeof(m_batchId) || !id->value || std::memcmp(id->value, m_batchId, sizeof(m_batchId)) != 0))
        return false;
    return true;
}

int CKmip::resultStep(ResponseMessage* response, void** responsePayload, int32_t* resultReason)
{
    // Tested again because ReceiveMessage skips the match when no operation is pending.
    if (response->batch_count != 1 || !response->batch_items) {
        KMIP_LOG(2, "responseMessage struct error, batch_count: %d, batch_items: %p",
                 static_cast<int>(response->batch_count), static_cast<void*>(response->batch_items));
        return -1;
    }
    const ResponseBatchItem& item = response->batch_items[0];
    *resultReason = item.result_reason;
    // The reason is stored before this test, so the caller gets it together with -1.
    if (item.result_status != KMIP_STATUS_SUCCESS) {
        char message[256] = {0};
        if (item.result_message && item.result_message->value) {
            // Capped at 255 so the last of the 256 bytes stays a terminator: a 300-byte text is
            // logged up to its first 255.
            const size_t length = item.result_message->size < 255 ? item.result_message->size : 255;
            std::memcpy(message, item.result_message->value, length);
        }
        KMIP_LOG(6, "resultStatus: %d, resultReason: %d, resultMessage: %s", item.result_status,
                 item.result_reason, message);
        return -1;
    }
    *responsePayload = item.response_payload;
    return 0;
}

}  // namespace Cryvex
}  // namespace Velnor
