#pragma once

// Child processes for the tests: programs run to completion, and long-lived
// servers started in their own process group and always stopped with it.

#include <string>
#include <sys/types.h>
#include <vector>

namespace kmstest {

// Runs argv[0] (looked up on PATH) with output appended to `logPath`;
// returns its exit status, -1 when it could not run.
int runProgram(const std::vector<std::string>& argv, const std::string& logPath);

// A program running in a process group of its own. The destructor ends the
// whole group (SIGTERM, then SIGKILL when it lingers) and reaps the child.
class ChildGroup {
public:
    ChildGroup() = default;
    ~ChildGroup();
    ChildGroup(const ChildGroup&) = delete;
    ChildGroup& operator=(const ChildGroup&) = delete;

    // argv[0] is an absolute path.
    bool start(const std::vector<std::string>& argv, const std::string& logPath);
    void stop();
    bool running();
    pid_t pid() const { return m_pid; }

private:
    pid_t m_pid = -1;
};

// A free loopback TCP port (bound once and released).
int freeLoopbackPort();
// Polls until 127.0.0.1:port accepts TCP connections or `child` exits.
bool waitForPort(int port, ChildGroup& child, int seconds);

// A fresh empty folder below ORVANE_TEST_TMP (or /tmp).
std::string makeTempDir(const std::string& prefix);
std::string readFile(const std::string& path);
bool writeFile(const std::string& path, const std::string& text);

}  // namespace kmstest
