/*
 * Writes a short crash note with signal, address, thread and backtrace when the process gets a
 * fatal signal, then ends it. InstallCrashHandler does beforehand what a signal handler may not
 * do: it settles the note's path, warms up backtrace and sets up a signal stack. OnCrash then
 * works from that stored path with plain system calls. Signal stacks belong to single threads, so
 * other threads call CrashHandlerPrepareThread for themselves.
 */
#include "services/crashhandler.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <execinfo.h>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "services/appdirs.h"

namespace {

constexpr size_t kPathMax = 4096;
constexpr int kMaxFrames = 64;
const int kSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

// Written once by InstallCrashHandler before the handlers are installed; read
// only by the handler afterwards.
char g_notePath[kPathMax];
// Only the entry that finds 0 here writes the note; any later one ends the process with code 23.
std::atomic<int> g_crashCount{0};
std::atomic<void (*)()> g_testHook{nullptr};

// Async-signal-safe text output.
void Put(int fd, const char* text) {
    // write may take only part of the text, hence the loop; on an error the rest is dropped.
    size_t len = std::strlen(text);
    while (len > 0) {
        const ssize_t n = ::write(fd, text, len);
        if (n <= 0) {
            return;
        }
        text += n;
        len -= size_t(n);
    }
}

// Fills the buffer from its end, since the lowest digit comes first: 255 in base 16 gives 'f',
// then 'f', printed as "0xff". A 64-bit value has at most 20 decimal digits, so it fits.
void PutNumber(int fd, unsigned long long value, unsigned base) {
    char buf[32];
    size_t i = sizeof buf - 1;
    buf[i] = '\0';
    do {
        const unsigned digit = unsigned(value % base);
        buf[--i] = static_cast<char>(digit < 10 ? '0' + digit : 'a' + digit - 10);
        value /= base;
    } while (value != 0 && i > 0);
    if (base == 16) {
        Put(fd, "0x");
    }
    Put(fd, buf + i);
}

const char* SignalName(int sig) {
    switch (sig) {
    case SIGSEGV: return "SIGSEGV";
    case SIGBUS: return "SIGBUS";
    case SIGFPE: return "SIGFPE";
    case SIGILL: return "SIGILL";
    case SIGABRT: return "SIGABRT";
    default: return "signal";
    }
}

void OnCrash(int sig, siginfo_t* info, void*) {
    if (g_crashCount.fetch_add(1) != 0) {
        ::_exit(23);  // a fault while the first one is handled
    }
    // Runs after the count was raised, so a hook that faults takes the exit with code 23.
    if (void (*hook)() = g_testHook.load()) {
        hook();
    }
    // O_TRUNC keeps only the latest crash, and O_NOFOLLOW refuses a symbolic link as the note. The
    // mode given here applies only to a new file, so fchmod sets it on an existing one. If opening
    // fails, the process still ends with code 1.
    const int fd = ::open(g_notePath, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd >= 0) {
        ::fchmod(fd, 0600);
        Put(fd, "Crash: ");
        Put(fd, SignalName(sig));
        Put(fd, " (");
        PutNumber(fd, static_cast<unsigned long long>(sig), 10);
        Put(fd, ")\nAddress: ");
        // Only the fault signals carry an address; after abort() this number means nothing.
        PutNumber(fd, reinterpret_cast<uintptr_t>(info != nullptr ? info->si_addr : nullptr), 16);
        Put(fd, "\nProcess: ");
        PutNumber(fd, static_cast<unsigned long long>(::getpid()), 10);
        Put(fd, "\nThread: ");
        PutNumber(fd, static_cast<unsigned long long>(::syscall(SYS_gettid)), 10);
        // The name the thread gave itself (the program's name when it gave
        // none): tells which of the program's threads faulted.
        char name[17] = {};
        if (::prctl(PR_GET_NAME, name, 0, 0, 0) == 0) {
            Put(fd, "\nThread name: ");
            Put(fd, name);
        }
        Put(fd, "\nBacktrace:\n");
        // On the stack because the handler must not allocate; backtrace_symbols_fd is used for the
        // same reason.
        void* frames[kMaxFrames];
        const int n = ::backtrace(frames, kMaxFrames);
        ::backtrace_symbols_fd(frames, n, fd);
        ::close(fd);
    }
    ::_exit(1);
}

// The alternate signal stack a thread was given here; released when the
// thread ends (the main thread's at exit).
class AltStack {
public:
    AltStack() = default;
    AltStack(const AltStack&) = delete;
    AltStack& operator=(const AltStack&) = delete;
    ~AltStack() {
        if (m_mem == nullptr) {
            return;
        }
        // The stack is switched off before it is freed, or a late signal would run on released
        // memory.
        stack_t off {};
        off.ss_flags = SS_DISABLE;
        ::sigaltstack(&off, nullptr);
        std::free(m_mem);
    }

    bool Make() {
        if (m_mem != nullptr) {
            return true;
        }
        // A stack set up before (by the runtime or a sanitizer) stays: it is
        // theirs to release.
        stack_t current {};
        if (::sigaltstack(nullptr, &current) == 0 && (current.ss_flags & SS_DISABLE) == 0) {
            return true;
        }
        // SIGSTKSZ can be as small as 8192 bytes, too tight for unwinding, so 65536 is the floor.
        const size_t size = std::max<size_t>(SIGSTKSZ, 64 * 1024);
        void* mem = std::malloc(size);
        if (mem == nullptr) {
            return false;
        }
        stack_t ss {};
        ss.ss_sp = mem;
        ss.ss_size = size;
        ss.ss_flags = 0;
        if (::sigaltstack(&ss, nullptr) != 0) {
            std::free(mem);
            return false;
        }
        m_mem = mem;
        return true;
    }

private:
    void* m_mem = nullptr;
};

// After a stack overflow the handler can run only on a separate stack.
bool MakeAltStack() {
    thread_local AltStack stack;
    return stack.Make();
}

}  // namespace

int InstallCrashHandler(bool useFilter, const char* notePath) {
    if (!useFilter) {
        return 0;
    }
    QByteArray path;
    if (notePath != nullptr) {
        path = QByteArray(notePath);
    } else {
        const QString dir = GetDataDir() + QStringLiteral("/log");
        QDir().mkpath(dir);
        // Named after the executable: a program file "player" gives "player.crash".
        const QString name = QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget();
        path = QFile::encodeName(dir + QLatin1Char('/') + QFileInfo(name).fileName() +
                                 QStringLiteral(".crash"));
    }
    const size_t len = std::min<size_t>(size_t(path.size()), kPathMax - 1);
    std::memcpy(g_notePath, path.constData(), len);
    g_notePath[len] = '\0';

    // The first backtrace may load libraries and allocate: do it now, not in
    // the handler.
    void* frames[4];
    ::backtrace(frames, 4);

    MakeAltStack();
    // SA_NODEFER lets a second fault of the same kind enter OnCrash again and reach its exit code.
    // The handlers go in last, when everything they use is ready.
    struct sigaction sa {};
    sa.sa_sigaction = &OnCrash;
    sa.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_NODEFER;
    sigemptyset(&sa.sa_mask);
    for (int sig : kSignals) {
        ::sigaction(sig, &sa, nullptr);
    }
    return 0;
}

// Call it at the start of a thread; false means that no signal stack could be set up.
bool CrashHandlerPrepareThread() { return MakeAltStack(); }

void SetCrashHandlerTestHook(void (*hook)()) { g_testHook.store(hook); }
