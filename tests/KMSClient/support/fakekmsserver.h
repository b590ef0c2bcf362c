#pragma once

// A small TLS server on 127.0.0.1 for the client's tests: it accepts
// connections one after another on a thread of its own and hands each TLS
// session to a handler written by the test. With `tls` off it accepts TCP
// and never answers. SIGPIPE is blocked on the server thread.

#include "ttlvbuilder.h"

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

typedef struct ssl_ctx_st SSL_CTX;
typedef struct ssl_st SSL;

namespace kmstest {

class FakeSession {
public:
    FakeSession(SSL* ssl, int fd) : m_ssl(ssl), m_fd(fd) {}
    // Reads one message by its TTLV head; false on close or error.
    bool readMessage(Bytes& message);
    bool readExactly(size_t count, Bytes& out);
    bool write(const Bytes& bytes);
    // Writes the bytes as separate TLS records cut at the given offsets.
    bool writeInChunks(const Bytes& bytes, const std::vector<size_t>& cuts);
    // Answers the login check with the given reason (status 1).
    bool answerLogin(int32_t reason = 7);
    // Waits until the client closes (or the read time-out passes).
    void waitForClose();

private:
    SSL* m_ssl;
    int m_fd;
};

class FakeKmsServer {
public:
    struct Options {
        std::string cert;
        std::string key;
        std::string clientCa;  // when set, a client certificate is required
        bool tls = true;
    };
    using Handler = std::function<void(FakeSession&)>;

    FakeKmsServer(const Options& options, Handler handler);
    ~FakeKmsServer();
    FakeKmsServer(const FakeKmsServer&) = delete;
    FakeKmsServer& operator=(const FakeKmsServer&) = delete;

    int port() const { return m_port; }
    bool listening() const { return m_listenFd >= 0; }
    // Waits until `count` connections have been handled to the end.
    bool waitHandled(int count, int seconds = 180);

private:
    void run();

    Options m_options;
    Handler m_handler;
    SSL_CTX* m_ctx = nullptr;
    int m_listenFd = -1;
    int m_port = 0;
    std::thread m_thread;
    std::mutex m_lock;
    std::condition_variable m_changed;
    int m_handled = 0;      // guarded by m_lock
    bool m_stopping = false;  // guarded by m_lock
    int m_idleFd = -1;      // guarded by m_lock; the silent connection
};

}  // namespace kmstest
