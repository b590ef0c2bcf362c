#pragma once

// Debian's PyKMIP server on a free loopback port, configured for TLS 1.2 with
// client certificates from testPki(), a temporary key database and an empty
// policy folder. It runs in a process group of its own, which the destructor
// ends.
//
// PyKMIP itself authenticates by the client certificate alone and takes any
// password. Given a password, the server is started with its session's
// authentication wrapped so that a request whose Username-and-Password
// credential does not carry that password is refused (Authentication Not
// Successful), as a key server that checks passwords refuses it.

#include "process.h"

#include <memory>
#include <string>

namespace kmstest {

struct PyKmipServer {
    ChildGroup child;
    std::string dir;
    std::string output;  // the server's standard output and error
    int port = -1;
    bool ok = false;  // listening
};

// The read and write bound of a test's own client when it logs in to make or
// read a key (not when a case is about the client's time-out). Only a hang
// reaches it: the server is a Python process, and its first answers on a
// loaded machine, or beside a sanitized run, take longer than a client's
// usual few seconds.
constexpr unsigned kServerWaitMs = 180000;

std::unique_ptr<PyKmipServer> startPyKmipServer(const std::string& requiredPassword = std::string());

}  // namespace kmstest
