#include "pykmipserver.h"

#include "testpki.h"

#include <sys/stat.h>

namespace kmstest {

std::unique_ptr<PyKmipServer> startPyKmipServer()
{
    auto server = std::make_unique<PyKmipServer>();
    const TestPki& pki = testPki();
    if (!pki.ok)
        return server;
    server->dir = makeTempDir("kms-pykmip");
    server->port = freeLoopbackPort();
    if (server->dir.empty() || server->port <= 0)
        return server;
    const std::string d = server->dir + "/";
    const std::string policies = d + "policies";
    ::mkdir(policies.c_str(), 0700);
    server->output = d + "server.out";
    const std::string config = "[server]\n"
                               "hostname=127.0.0.1\n"
                               "port=" + std::to_string(server->port) + "\n"
                               "certificate_path=" + pki.serverCert + "\n"
                               "key_path=" + pki.serverKey + "\n"
                               "ca_path=" + pki.caCert + "\n"
                               "auth_suite=TLS1.2\n"
                               "policy_path=" + policies + "\n"
                               "enable_tls_client_auth=True\n"
                               "logging_level=INFO\n"
                               "database_path=" + d + "keys.sqlite\n";
    if (!writeFile(d + "server.conf", config))
        return server;
    // Debian's own interpreter: the server's modules live in its dist-packages.
    if (!server->child.start({"/usr/bin/python3", "/usr/bin/pykmip-server", "-f", d + "server.conf", "-l",
                              d + "server.log"},
                             server->output))
        return server;
    server->ok = waitForPort(server->port, server->child, 60);
    return server;
}

}  // namespace kmstest
