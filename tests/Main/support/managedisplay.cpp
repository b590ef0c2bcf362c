/*
 * Runs an Xvfb server and an openbox manager as child processes and lets a test drive and query
 * that display. Start picks a display number, starts the server, sets DISPLAY and then starts the
 * manager. The tools inherit that variable and the Xlib calls open the display through it, so the
 * static methods need a successful Start first. Windows are listed with xprop, the mouse goes
 * through xdotool, and Position and Sync each open a short Xlib connection of their own.
 */
#include "managedisplay.h"

// Before the X headers, whose macros (None, Bool) clash with names of the test
// framework.
#include <gtest/gtest.h>

#include "boundedtool.h"

#include <QByteArray>
#include <QFile>
#include <QRegularExpression>
#include <QString>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace progtest {

namespace {

// Takes argv by value because posix_spawnp wants writable char pointers: args points into these
// strings, which live until the call returns. The program is looked up in PATH and its output is
// dropped. Gives -1 when the start fails.
pid_t Spawn(std::vector<std::string> argv)
{
    std::vector<char*> args;
    for (std::string& a : argv)
        args.push_back(&a[0]);
    args.push_back(nullptr);
    pid_t pid = -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    const int failed = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return failed ? -1 : pid;
}

// Ends a child of the display: asked to stop, killed when it is still there
// at the hang bound.
void End(pid_t& pid)
{
    // kill with 0 would signal the test's own process group, and with -1 every process it may
    // signal, so a child that never started or was already ended stops here.
    if (pid <= 0)
        return;
    ::kill(pid, SIGTERM);
    int status = 0;
    if (!PollUntil([&]() { return ::waitpid(pid, &status, WNOHANG) == pid; })) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
    }
    pid = -1;
}

// With WNOHANG, waitpid gives 0 while the child runs, its pid once when it has ended, and -1 after
// that because the child is reaped. Only the middle case is a yes.
bool Exited(pid_t pid)
{
    int status = 0;
    return ::waitpid(pid, &status, WNOHANG) == pid;
}

// The standard output of a query tool that exited with 0; empty otherwise.
// A tool that hangs fails the running test (outside a test: the message goes
// to the error output).
QByteArray Output(const QString& program, const QStringList& args)
{
    const ToolRun run = RunBounded(program, args);
    if (run.hung && ::testing::UnitTest::GetInstance()->current_test_info())
        ADD_FAILURE() << run.failure;
    else if (run.hung)
        std::fprintf(stderr, "%s\n", run.failure.c_str());
    return run.ok ? run.output : QByteArray();
}

}  // namespace

ManagedDisplay::~ManagedDisplay()
{
    // The manager goes first, while its display still exists.
    End(m_manager);
    End(m_server);
}

bool ManagedDisplay::Start()
{
    // A display number no other server holds (xvfb-run counts up from 99).
    int number = 300 + static_cast<int>(::getpid() % 300);
    // The process id spreads out test programs that run side by side: pid 1234 begins at 300 + 34
    // = 334 and tries numbers up to 633. A number is passed over when its lock file or socket
    // exists, even one left behind by a server that is gone.
    for (int tries = 0; tries < 300; ++tries, ++number) {
        const QString lock = QStringLiteral("/tmp/.X%1-lock").arg(number);
        const QString socket = QStringLiteral("/tmp/.X11-unix/X%1").arg(number);
        if (QFile::exists(lock) || QFile::exists(socket))
            continue;
        m_server = Spawn({"Xvfb", ":" + std::to_string(number), "-screen", "0", "1920x1080x24", "-nolisten", "tcp"});
        if (m_server <= 0)
            return false;
        // Exited reaps the server: asked once it has said yes.
        bool exited = false;
        const bool answered = PollUntil([&]() {
            exited = exited || Exited(m_server);
            return exited || QFile::exists(socket);
        });
        if (answered && !exited)
            break;
        if (!exited) {
            std::fprintf(stderr, "Xvfb made no socket for display :%d within %d ms\n", number, kHangMs);
            End(m_server);
            return false;
        }
        // The child is already reaped, so its pid must not be kept: End could signal an unrelated
        // process that got the same number. The -1 also makes the check after the loop fail when
        // the last try ended this way.
        m_server = -1;  // another server took the number meanwhile
    }
    if (m_server <= 0)
        return false;
    ::setenv("DISPLAY", (":" + std::to_string(number)).c_str(), 1);
    // DISPLAY has to be set before this, as Spawn hands environ to the child. When a step from
    // here on fails, the server keeps running until the destructor ends it.
    m_manager = Spawn({"openbox", "--sm-disable"});
    if (m_manager <= 0)
        return false;
    // The manager has taken the display once it names itself on the root.
    const auto named = [&]() {
        return Output(QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTING_WM_CHECK")})
            .contains("window id");
    };
    if (PollUntil(named))
        return true;
    std::fprintf(stderr, "openbox did not take the display within %d ms\n", kHangMs);
    return false;
}

std::vector<unsigned long> ManagedDisplay::Stacking()
{
    std::vector<unsigned long> windows;
    const QString text = QString::fromLatin1(
        Output(QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("_NET_CLIENT_LIST_STACKING")}));
    // Window ids are printed in hex: 0x1a00003 becomes 27262979. A failed query gives empty text
    // and so an empty list.
    const QRegularExpression id(QStringLiteral("0x[0-9a-fA-F]+"));
    for (auto it = id.globalMatch(text); it.hasNext();)
        windows.push_back(it.next().captured().toULong(nullptr, 16));
    return windows;
}

namespace {

// The mouse through XTEST; returns once xdotool has sent it all. A failure
// (a hung xdotool is killed at the hang bound) fails the running test.
bool Pointer(const QStringList& args)
{
    const ToolRun run = RunBounded(QStringLiteral("xdotool"), args);
    if (!run.ok)
        ADD_FAILURE() << run.failure;
    return run.ok;
}

QStringList MoveArgs(const QPoint& at)
{
    return {QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y())};
}

}  // namespace

bool ManagedDisplay::Click(const QPoint& at)
{
    // xdotool runs chained commands in order, so the pointer is at the point before the button
    // goes down.
    return Pointer(MoveArgs(at) << QStringLiteral("click") << QStringLiteral("1"));
}

bool ManagedDisplay::DoubleClick(const QPoint& at)
{
    // The 60 ms between the clicks must stay below the double-click interval of the program under
    // test, or it sees two single clicks.
    return Pointer(MoveArgs(at) << QStringLiteral("click") << QStringLiteral("--repeat") << QStringLiteral("2")
                                << QStringLiteral("--delay") << QStringLiteral("60") << QStringLiteral("1"));
}

bool ManagedDisplay::Press(const QPoint& at)
{
    return Pointer(MoveArgs(at) << QStringLiteral("mousedown") << QStringLiteral("1"));
}

bool ManagedDisplay::MoveTo(const QPoint& at) { return Pointer(MoveArgs(at)); }

bool ManagedDisplay::Release() { return Pointer({QStringLiteral("mouseup"), QStringLiteral("1")}); }

QPoint ManagedDisplay::Position(unsigned long window)
{
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return QPoint(-1, -1);
    int x = -1, y = -1;
    Window child = 0;
    if (!XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &x, &y, &child))
        x = y = -1;
    XCloseDisplay(display);
    return QPoint(x, y);
}

bool ManagedDisplay::Sync()
{
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return false;
    const Window root = DefaultRootWindow(display);
    // The probe is never mapped, so the manager does not list it, and being new it cannot carry an
    // answer from an earlier call.
    const Window probe = XCreateSimpleWindow(display, root, 0, 0, 1, 1, 0, 0, 0);
    const Atom request = XInternAtom(display, "_NET_REQUEST_FRAME_EXTENTS", False);
    const Atom extents = XInternAtom(display, "_NET_FRAME_EXTENTS", False);
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = probe;
    event.xclient.message_type = request;
    event.xclient.format = 32;
    // Window managers listen on the root window with these masks; the event's window field names
    // the probe. XSync pushes the request out of Xlib's buffer before the polling begins.
    XSendEvent(display, root, False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
    XSync(display, False);
    const bool answered = PollUntil([&]() {
        Atom type = None;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        // Until the manager has set the property, the call still returns Success but leaves type
        // at None, so the type and the four values, one for each side of the frame, are checked
        // too.
        const bool set = XGetWindowProperty(display, probe, extents, 0, 4, False, XA_CARDINAL, &type, &format, &count,
                                            &after, &data) == Success &&
                         type == XA_CARDINAL && count == 4;
        if (data)
            XFree(data);
        return set;
    });
    XDestroyWindow(display, probe);
    XCloseDisplay(display);
    return answered;
}

// The list runs bottom to top, so a higher index is nearer the front: in {5, 9, 7} window 9 gives
// 1, and 4 gives -1.
int StackIndex(const std::vector<unsigned long>& stacking, unsigned long window)
{
    const auto it = std::find(stacking.begin(), stacking.end(), window);
    return it == stacking.end() ? -1 : static_cast<int>(it - stacking.begin());
}

}  // namespace progtest
