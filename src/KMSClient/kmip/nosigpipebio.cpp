/*
 * Implements an OpenSSL source/sink BIO over a socket descriptor. method() builds the callback
 * table once per process; createNoSigPipeSocketBio() makes a BIO from it and then stores the
 * descriptor, after which OpenSSL reaches the socket through bioRead and bioWrite. Their retry
 * flags tell it whether a failed call may be repeated.
 */
#include "kmip/nosigpipebio.h"

#include <openssl/bio.h>

#include <cerrno>
#include <cstdint>
#include <mutex>

#include <sys/socket.h>
#include <unistd.h>

namespace Velnor {
namespace Cryvex {
namespace {

// The descriptor itself is kept in the data pointer, so nothing is allocated for it.
int fdOf(BIO* bio) { return static_cast<int>(reinterpret_cast<intptr_t>(BIO_get_data(bio))); }

bool shouldRetry(int error) { return error == EAGAIN || error == EWOULDBLOCK || error == EINTR; }

int bioWrite(BIO* bio, const char* data, int length)
{
    BIO_clear_retry_flags(bio);
    if (length <= 0)
        return 0;
    // A closed peer gives -1 with EPIPE here instead of a signal; EPIPE sets no retry flag, so the
    // caller sees a final failure.
    const ssize_t sent = ::send(fdOf(bio), data, static_cast<size_t>(length), MSG_NOSIGNAL);
    if (sent < 0 && shouldRetry(errno))
        BIO_set_retry_write(bio);
    return static_cast<int>(sent);
}

int bioRead(BIO* bio, char* data, int length)
{
    BIO_clear_retry_flags(bio);
    if (length <= 0)
        return 0;
    const ssize_t got = ::recv(fdOf(bio), data, static_cast<size_t>(length), 0);
    if (got < 0 && shouldRetry(errno))
        BIO_set_retry_read(bio);
    return static_cast<int>(got);
}

int bioPuts(BIO* bio, const char* text)
{
    int length = 0;
    while (text[length])
        ++length;
    return bioWrite(bio, text, length);
}

long bioCtrl(BIO* bio, int command, long /*number*/, void* pointer)
{
    switch (command) {
    // Writes go straight to the socket, so nothing is left to flush; OpenSSL would take 0 for a
    // failed flush.
    case BIO_CTRL_FLUSH:
        return 1;
    case BIO_C_GET_FD:
        if (pointer)
            *static_cast<int*>(pointer) = fdOf(bio);
        return fdOf(bio);
    default:
        return 0;
    }
}

int bioCreate(BIO* bio)
{
    // -1 marks a BIO without a descriptor, and bioDestroy then closes nothing.
    BIO_set_data(bio, reinterpret_cast<void*>(static_cast<intptr_t>(-1)));
    BIO_set_init(bio, 0);
    return 1;
}

int bioDestroy(BIO* bio)
{
    if (!bio)
        return 0;
    const int fd = fdOf(bio);
    if (fd >= 0)
        ::close(fd);
    BIO_set_data(bio, reinterpret_cast<void*>(static_cast<intptr_t>(-1)));
    BIO_set_init(bio, 0);
    return 1;
}

BIO_METHOD* method()
{
    static std::once_flag once;
    static BIO_METHOD* s_method = nullptr;
    std::call_once(once, [] {
        BIO_METHOD* m = BIO_meth_new(BIO_get_new_index() | BIO_TYPE_SOURCE_SINK | BIO_TYPE_DESCRIPTOR,
                                     "socket without SIGPIPE");
        if (!m)
            return;
        BIO_meth_set_write(m, bioWrite);
        BIO_meth_set_read(m, bioRead);
        BIO_meth_set_puts(m, bioPuts);
        BIO_meth_set_ctrl(m, bioCtrl);
        BIO_meth_set_create(m, bioCreate);
        BIO_meth_set_destroy(m, bioDestroy);
        s_method = m;
    });
    return s_method;
}

}  // namespace

BIO* createNoSigPipeSocketBio(int fd)
{
    BIO_METHOD* m = method();
    // On a null return the descriptor has not been closed and still belongs to the caller.
    if (!m || fd < 0)
        return nullptr;
    BIO* bio = BIO_new(m);
    if (!bio)
        return nullptr;
    BIO_set_data(bio, reinterpret_cast<void*>(static_cast<intptr_t>(fd)));
    BIO_set_init(bio, 1);
    return bio;
}

}  // namespace Cryvex
}  // namespace Velnor
