// Calls only the installed public interface of the key library:
//   cryvex_consumer <client-cert> <client-key>
// Exit code 0 when every answer is the documented one.
#include <KMSClient/dataoutputvkmanagerclient.h>
#include <KMSClient/kmsclient.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>

namespace {

// A loopback port where nothing listens: bound, never listened on, kept
// bound while the client tries it, so no other process can take it.
int ReserveDeadPort(int* fd)
{
    *fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (*fd < 0)
        return -1;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof(a);
    if (::bind(*fd, reinterpret_cast<sockaddr*>(&a), sizeof(a)) != 0 ||
        ::getsockname(*fd, reinterpret_cast<sockaddr*>(&a), &len) != 0)
        return -1;
    return ntohs(a.sin_port);
}

int Expect(const char* what, int got, int want)
{
    std::printf("%s: %d (expected %d)\n", what, got, want);
    return got == want ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <client-cert> <client-key>\n", argv[0]);
        return 2;
    }
    int fd = -1;
    const int port = ReserveDeadPort(&fd);
    if (port <= 0) {
        std::perror("reserving a port");
        return 2;
    }
    int failures = 0;
    {
        Velnor::Cryvex::CKMSClient client;
        unsigned char name[64] = {};
        unsigned char key[64] = {};
        unsigned int nameLen = sizeof(name), keyLen = sizeof(key);
        failures += Expect("getKey before login", client.getKey(name, nameLen, key, keyLen), 5);
        failures += Expect("login with an empty address",
                           client.login(argv[1], argv[2], nullptr, "", 5696, "user", "secret", 1000), 2);
        failures += Expect("login where nothing listens",
                           client.login(argv[1], argv[2], nullptr, "127.0.0.1", static_cast<unsigned>(port),
                                        "user", "secret", 1000),
                           3);
        failures += Expect("logout", client.logout(), 0);
        // Password recovery through a client that is not logged in: a well-formed
        // request whose key cannot be fetched.
        unsigned char plain[64] = {};
        unsigned int plainLen = sizeof(plain);
        const unsigned char encrypted[32] = {1};
        const unsigned char iv[16] = {2};
        const unsigned char keyId[] = "key-1";
        failures += Expect("findPasswd without a session",
                           Velnor::Cryvex::CDataOutputVkManagerClient::findPasswd(
                               plain, plainLen, encrypted, sizeof(encrypted), iv, sizeof(iv), keyId,
                               sizeof(keyId) - 1, &client),
                           2);
    }
    ::close(fd);
    return failures == 0 ? 0 : 1;
}
