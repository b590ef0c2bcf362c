/*
 * Runs the accept loop of a loopback TLS server and the framed reads and writes a test handler
 * makes on its session. The constructor prepares the TLS context and listening socket, then starts
 * run(), which wraps a connection in a session, calls the handler and counts the connection. The
 * stop flag, that count and the silent connection's descriptor are shared between threads under
 * one mutex. The destructor wakes the thread and joins it before releasing what it uses.
 */
#include "fakekmsserver.h"

#include <openssl/err.h>
#include <openssl/ssl.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <chrono>

namespace kmstest {

bool FakeSession::readExactly(size_t count, Bytes& out)
{
    out.assign(count, 0);
    size_t done = 0;
    while (done < count) {
        // SSL_read may return fewer bytes than asked, since one call yields at most one record, so
        // the loop collects the rest.
        const int n = SSL_read(m_ssl, out.data() + done, static_cast<int>(count - done));
        if (n <= 0)
            return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

bool FakeSession::readMessage(Bytes& message)
{
    Bytes head;
    if (!readExactly(8, head))
        return false;
    // The length is big-endian and leaves out the 8-byte head: 00 00 01 20 means 288 more bytes,
    // 296 in all.
    const uint32_t length = (uint32_t(head[4]) << 24) | (uint32_t(head[5]) << 16) | (uint32_t(head[6]) << 8) | head[7];
    // More than 1 MiB is refused before a buffer of that size is allocated.
    if (length > (1u << 20))
        return false;
    Bytes body;
    if (!readExactly(length, body))
        return false;
    message = head;
    message.insert(message.end(), body.begin(), body.end());
    return true;
}

bool FakeSession::write(const Bytes& bytes)
{
    return bytes.empty() || SSL_write(m_ssl, bytes.data(), static_cast<int>(bytes.size())) == static_cast<int>(bytes.size());
}

bool FakeSession::writeInChunks(const Bytes& bytes, const std::vector<size_t>& cuts)
{
    size_t start = 0;
    for (size_t cut : cuts) {
        // Skipping cuts that do not advance or that reach the end avoids empty pieces: 10 bytes
        // cut at 4, 4 and 12 go out as 4 and 6.
        if (cut <= start || cut >= bytes.size())
            continue;
        if (!write(Bytes(bytes.begin() + static_cast<long>(start), bytes.begin() + static_cast<long>(cut))))
            return false;
        start = cut;
    }
    return write(Bytes(bytes.begin() + static_cast<long>(start), bytes.end()));
}

bool FakeSession::answerLogin(int32_t reason)
{
    Bytes request;
    return readMessage(request) && write(kmipDestroyReply(1, reason));
}

void FakeSession::waitForClose()
{
    uint8_t byte;
    while (SSL_read(m_ssl, &byte, 1) > 0) {
    }
}

FakeKmsServer::FakeKmsServer(const Options& options, Handler handler)
    : m_options(options), m_handler(std::move(handler))
{
    if (m_options.tls) {
        m_ctx = SSL_CTX_new(TLS_server_method());
        if (!m_ctx || SSL_CTX_use_certificate_chain_file(m_ctx, m_options.cert.c_str()) != 1 ||
            SSL_CTX_use_PrivateKey_file(m_ctx, m_options.key.c_str(), SSL_FILETYPE_PEM) != 1)
            return;
        if (!m_options.clientCa.empty()) {
            if (SSL_CTX_load_verify_locations(m_ctx, m_options.clientCa.c_str(), nullptr) != 1)
                return;
            SSL_CTX_set_verify(m_ctx, SSL_VERIFY_PEER | SSL_VERIFY_FAIL_IF_NO_PEER_CERT, nullptr);
        }
    }
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    // The port is still zero at bind, so the system picks a free one and getsockname reads it
    // back.
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 || ::listen(fd, 8) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        if (fd >= 0)
            ::close(fd);
        return;
    }
    // Set only after every step succeeded, so an early return leaves listening() false and no
    // thread to join.
    m_listenFd = fd;
    m_port = ntohs(address.sin_port);
    m_thread = std::thread([this] { run(); });
}

FakeKmsServer::~FakeKmsServer()
{
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_stopping = true;
        if (m_idleFd >= 0)
            ::shutdown(m_idleFd, SHUT_RDWR);
    }
    m_changed.notify_all();
    // On Linux this makes a blocked accept4 fail, which ends run(). Closing waits until after the
    // join, so the descriptor number cannot be reused while the thread still holds it.
    if (m_listenFd >= 0)
        ::shutdown(m_listenFd, SHUT_RDWR);
    if (m_thread.joinable())
        m_thread.join();
    if (m_listenFd >= 0)
        ::close(m_listenFd);
    if (m_ctx)
        SSL_CTX_free(m_ctx);
}

bool FakeKmsServer::waitHandled(int count, int seconds)
{
    std::unique_lock<std::mutex> guard(m_lock);
    return m_changed.wait_for(guard, std::chrono::seconds(seconds), [&] { return m_handled >= count; });
}

void FakeKmsServer::run()
{
    sigset_t pipe;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    // Writing to a connection the client has closed would otherwise raise SIGPIPE and end the
    // whole test process.
    pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
    for (;;) {
        const int fd = ::accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            return;
        if (!m_options.tls) {
            // Accept and stay silent until the server is stopped.
            std::unique_lock<std::mutex> guard(m_lock);
            m_idleFd = fd;
            m_changed.wait(guard, [&] { return m_stopping; });
            // Cleared under the lock before the close, so the destructor cannot shut down a stale
            // descriptor.
            m_idleFd = -1;
            ::close(fd);
            return;
        }
        timeval tv{10, 0};
        // Small replies leave at once instead of waiting for the peer's
        // delayed acknowledgement.
        const int one = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof(tv));
        ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof(tv));
        SSL* ssl = SSL_new(m_ctx);
        SSL_set_fd(ssl, fd);
        if (SSL_accept(ssl) == 1) {
            FakeSession session(ssl, fd);
            if (m_handler)
                m_handler(session);
            SSL_shutdown(ssl);
        }
        SSL_free(ssl);
        ::close(fd);
        ERR_clear_error();
        {
            std::lock_guard<std::mutex> guard(m_lock);
            // Failed handshakes count too, so waitHandled() also covers rejected clients.
            ++m_handled;
            if (m_stopping)
                return;
        }
        m_changed.notify_all();
    }
}

}  // namespace kmstest
