/*
 * Prepares a folder, a port and a configuration file for a PyKMIP server, starts it and waits
 * until it accepts connections. Without a password the installed server program runs directly;
 * with one, a small Python script replaces the session's authenticate method and then enters the
 * same server main function. Both variants receive the same trailing options. The returned object
 * owns the process, so the server lives as long as that object does.
 */
#include "pykmipserver.h"

#include "testpki.h"

#include <sys/stat.h>

namespace kmstest {

namespace {

// Runs the server with its sessions' authentication checking the password
// kept in the file named by the first argument.
const char* const kPasswordCheckingServer = R"(import sys
from kmip.core import enums, exceptions
from kmip.services.server import server, session

with open(sys.argv[1]) as f:
    wanted = f.read()
plain = session.KmipSession.authenticate

def authenticate(self, certificate, request):
    auth = request.request_header.authentication
    for credential in (auth.credentials if auth is not None else []):
        if (credential.credential_type == enums.CredentialType.USERNAME_AND_PASSWORD
                and credential.credential_value.password == wanted):
            return plain(self, certificate, request)
    raise exceptions.PermissionDenied("the password is not the server's")

session.KmipSession.authenticate = authenticate
sys.argv = ["pykmip-server"] + sys.argv[2:]
sys.exit(server.main())
)";

}  // namespace

std::unique_ptr<PyKmipServer> startPyKmipServer(const std::string& requiredPassword)
{
    // The result is never null. Each early return leaves ok false, so callers check ok rather than
    // the pointer.
    auto server = std::make_unique<PyKmipServer>();
    const TestPki& pki = testPki();
    if (!pki.ok)
        return server;
    server->dir = makeTempDir("kms-pykmip");
    server->port = freeLoopbackPort();
    if (server->dir.empty() || server->port <= 0)
        return server;
    const std::string d = server->dir + "/";
    // The server's files all sit in this one folder, so servers started side by side do not share
    // a database or a log.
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
    std::vector<std::string> argv{"/usr/bin/python3", "/usr/bin/pykmip-server"};
    if (!requiredPassword.empty()) {
        if (!writeFile(d + "checking.py", kPasswordCheckingServer) || !writeFile(d + "password", requiredPassword))
            return server;
        // The script reads the password from the file named first, then drops that argument, so
        // the server's main function sees only the options appended below.
        argv = {"/usr/bin/python3", d + "checking.py", d + "password"};
    }
    for (const std::string& arg : {std::string("-f"), d + "server.conf", std::string("-l"), d + "server.log"})
        argv.push_back(arg);
    if (!server->child.start(argv, server->output))
        return server;
    // A successful start() does not show that Python came up; only an accepted connection does.
    // The wait is at most 60 seconds and ends early if the process exits.
    server->ok = waitForPort(server->port, server->child, 60);
    return server;
}

}  // namespace kmstest
