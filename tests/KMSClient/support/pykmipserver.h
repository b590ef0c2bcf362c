#pragma once

// Debian's PyKMIP server on a free loopback port, configured for TLS 1.2 with
// client certificates from testPki(), a temporary key database and an empty
// policy folder. It runs in a process group of its own, which the destructor
// ends.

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

std::unique_ptr<PyKmipServer> startPyKmipServer();

}  // namespace kmstest
