// A display of the test program's own, run by a window manager as a desktop
// runs it: Xvfb on a free display number with Debian's openbox on it. Start it
// in main, before the QApplication exists: it sets DISPLAY. The destructor
// ends both. The stacking the manager keeps is read from the root window's
// _NET_CLIENT_LIST_STACKING, and the mouse is moved and clicked through the
// X server (XTEST, by xdotool), so that the manager sees what a user does.
#pragma once

#include <QPoint>

#include <sys/types.h>
#include <vector>

namespace progtest {

class ManagedDisplay {
public:
    ManagedDisplay() = default;
    ~ManagedDisplay();
    ManagedDisplay(const ManagedDisplay&) = delete;
    ManagedDisplay& operator=(const ManagedDisplay&) = delete;

    // True once the server runs and the manager has taken the display.
    bool Start();

    // The managed top-level windows (X window ids), bottom to top.
    static std::vector<unsigned long> Stacking();
    // A click of the left button at a point of the screen. It returns once
    // the server has the release: the program reads the press after it.
    static bool Click(const QPoint& at);
    // Two clicks of the left button at a point, as a double click.
    static bool DoubleClick(const QPoint& at);
    // The left button pressed at a point, the pointer moved (with or without
    // the button, as it is), the button released where the pointer is.
    static bool Press(const QPoint& at);
    static bool MoveTo(const QPoint& at);
    static bool Release();
    // Where the top-left of a window's client area is on the screen, as the
    // server has it (the manager may have moved it without the program
    // having read so yet).
    static QPoint Position(unsigned long window);
    // Returns once the manager has handled what the display got before the
    // call (it answers a frame-extents request of a window of this call's
    // own); false when it did not answer.
    static bool Sync();

private:
    pid_t m_server = -1;
    pid_t m_manager = -1;
};

// Position of window in stacking (-1 when it is not there).
int StackIndex(const std::vector<unsigned long>& stacking, unsigned long window);

}  // namespace progtest
