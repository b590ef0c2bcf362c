/*
 * Carries SIGTERM and SIGINT from the signal handler to a callback run by Qt's event loop. The
 * pipe is global because a signal handler receives no object pointer, so a second Install fails
 * while one is in place.
 */
#include "shutdownsignals.h"

#include <QSocketNotifier>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {

int g_pipe[2] = {-1, -1};

extern "C" void OnShutdownSignal(int)
{
    // write may change errno, which the interrupted code may be about to read.
    const int saved = errno;
    const char byte = 1;
    if (g_pipe[1] >= 0) {
        ssize_t ignored = ::write(g_pipe[1], &byte, 1);
        (void)ignored;
    }
    errno = saved;
}

}  // namespace

CShutdownSignals::CShutdownSignals(QObject* parent) : QObject(parent) {}

CShutdownSignals::~CShutdownSignals()
{
    // Default handling returns before the pipe is closed, so later signals do not write to a
    // closed descriptor.
    struct sigaction sa {};
    sa.sa_handler = SIG_DFL;
    ::sigaction(SIGTERM, &sa, nullptr);
    ::sigaction(SIGINT, &sa, nullptr);
    delete m_notifier;
    for (int& fd : g_pipe) {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }
}

bool CShutdownSignals::Install(std::function<void()> onSignal)
{
    if (g_pipe[0] >= 0)
        return false;
    if (::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return false;
    m_onSignal = std::move(onSignal);
    m_notifier = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read);
    QObject::connect(m_notifier, &QSocketNotifier::activated, this, [this]() { OnReadable(); });
    struct sigaction sa {};
    sa.sa_handler = OnShutdownSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &sa, nullptr);
    ::sigaction(SIGINT, &sa, nullptr);
    return true;
}

void CShutdownSignals::OnReadable()
{
    char buffer[64];
    // Empties the pipe, so signals that pile up give one callback; O_NONBLOCK makes the last read
    // fail instead of hanging the GUI thread.
    while (::read(g_pipe[0], buffer, sizeof(buffer)) > 0) {
    }
    if (m_onSignal)
        m_onSignal();
}
