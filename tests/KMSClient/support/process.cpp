/*
 * Starts and ends child processes and gives tests the ports, folders and files these need. One
 * path spawns a program and blocks until it exits; the other forks a long-lived server into its
 * own process group, which stop() later signals as a whole. For a server the order is
 * freeLoopbackPort(), start() with that port in its settings, then waitForPort(), which polls both
 * the child and the port. Failures come back as -1, false or an empty string.
 */
#include "process.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

extern char** environ;

namespace kmstest {
namespace {

pid_t spawn(const std::vector<std::string>& argv, const std::string& logPath, bool ownGroup)
{
    std::vector<char*> args;
    for (const auto& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    // The pointers borrow the strings in argv, and the list must end in a null pointer.
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, logPath.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    // File actions run in the order added, so descriptor 1 is already the log when it is copied to
    // 2.
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
    if (ownGroup) {
        flags |= POSIX_SPAWN_SETPGROUP;
        posix_spawnattr_setpgroup(&attributes, 0);
    }
    // A child inherits blocked signals, and ignored ones stay ignored across exec, so both are
    // reset here.
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes, &none);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    sigaddset(&defaults, SIGTERM);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, flags);
    pid_t pid = -1;
    if (posix_spawnp(&pid, args[0], &actions, &attributes, args.data(), environ) != 0)
        pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    return pid;
}

}  // namespace

// Blocks until the child ends. An exit code of 0 to 255 is passed on; death by a signal gives -1,
// as does a failed spawn.
int runProgram(const std::vector<std::string>& argv, const std::string& logPath)
{
    const pid_t pid = spawn(argv, logPath, false);
    if (pid < 0)
        return -1;
    int status = 0;
    // A signal handler can interrupt the wait, so EINTR means wait again.
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR)
            return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

ChildGroup::~ChildGroup() { stop(); }

bool ChildGroup::start(const std::vector<std::string>& argv, const std::string& logPath)
{
    // One object holds one child, so an earlier one is ended before its pid is overwritten.
    stop();
    std::vector<char*> args;
    for (const auto& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    // Taken before the fork so the child can compare it with getppid(). The argument list is also
    // built beforehand, because allocating between fork and exec is not async-signal-safe.
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid < 0)
        return false;
    if (pid == 0) {
        // Only async-signal-safe calls until exec. The child leads a group of
        // its own and dies with the test process even when that crashes.
        ::setpgid(0, 0);
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        // If the parent died before prctl took effect, no death signal will come; a changed parent
        // pid reveals that.
        if (::getppid() != parent)
            ::_exit(127);
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        ::signal(SIGPIPE, SIG_DFL);
        // The opened descriptors close at exec, while the dup2 copies on 0, 1 and 2 stay open.
        const int out = ::open(logPath.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
        const int in = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        if (out >= 0) {
            ::dup2(out, 1);
            ::dup2(out, 2);
        }
        if (in >= 0)
            ::dup2(in, 0);
        ::execv(args[0], args.data());
        ::_exit(127);
    }
    ::setpgid(pid, pid);  // also from here, so the group exists before any kill
    // True means only that the fork worked. A failed exec shows later, as a child that exited with
    // 127.
    m_pid = pid;
    return true;
}

bool ChildGroup::running()
{
    if (m_pid <= 0)
        return false;
    int status = 0;
    // With WNOHANG, 0 means the child has not ended. For an ended child this call also collects
    // its exit status.
    return ::waitpid(m_pid, &status, WNOHANG) == 0;
}

void ChildGroup::stop()
{
    if (m_pid <= 0)
        return;
    ::kill(-m_pid, SIGTERM);
    int status = 0;
    bool reaped = false;
    // Up to 60 polls 50 ms apart give the child about 3 seconds to end after SIGTERM.
    for (int i = 0; i < 60 && !reaped; ++i) {
        if (::waitpid(m_pid, &status, WNOHANG) == m_pid)
            reaped = true;
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ::kill(-m_pid, SIGKILL);  // whatever is left of the group
    if (!reaped)
        ::waitpid(m_pid, &status, 0);
    m_pid = -1;
}

int freeLoopbackPort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the kernel choose; getsockname() then tells which port it took.
    address.sin_port = 0;
    socklen_t length = sizeof(address);
    int port = -1;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    ::close(fd);
    return port;
}

bool waitForPort(int port, ChildGroup& child, int seconds)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < deadline) {
        // Checked before each connection attempt, so a server that died at startup ends the wait
        // without using up the time.
        if (!child.running())
            return false;
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(static_cast<uint16_t>(port));
        const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
        ::close(fd);
        if (ok)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
}

std::string makeTempDir(const std::string& prefix)
{
    const char* base = std::getenv("ORVANE_TEST_TMP");
    std::string root = base && *base ? base : "/tmp";
    // The error code keeps create_directories from throwing; if the folder is unusable, mkdtemp
    // fails and the result is empty.
    std::error_code made;
        std::filesystem::create_directories(root, made);
    std::string pattern = root + "/" + prefix + "-XXXXXX";
    // mkdtemp replaces the X characters in place, so it needs a writable, null-terminated copy.
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (!::mkdtemp(buffer.data()))
        return std::string();
    return buffer.data();
}

std::string readFile(const std::string& path)
{
    // A file that cannot be opened reads as an empty string, the same as an empty file.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

bool writeFile(const std::string& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    return static_cast<bool>(out);
}

}  // namespace kmstest
