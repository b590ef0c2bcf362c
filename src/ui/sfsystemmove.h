#pragma once
// A title drag handed to the window system, and what the X server says about
// the pointer and the window meanwhile. Under X the program asks the server
// itself over a connection of its own to the display DISPLAY names: Qt's
// connection is not reachable through its public API.
//
// Threading: GUI thread only.

#include <QPoint>

class QWidget;

namespace sf_window {

// Whether the left mouse button is down now, as the display server has it
// (not as far as the program has read its events: a press handled late may
// already have its release waiting). True where the server cannot be asked
// (no X display).
bool LeftButtonDownNow();

// Hands the move of a top-level window to the window system, the left button
// held down at globalPress (the screen point of the press that starts the
// drag). Under X the window manager is sent _NET_WM_MOVERESIZE with that
// point. Qt's own request sends the last point the window's own native window
// had: a press on a native child (the title bar) or on another window
// since leaves that point far from the press, and the manager then moves the
// window by the distance between the two. False when the window system does
// not move windows this way (nothing was asked then).
bool StartSystemMove(QWidget* window, const QPoint& globalPress);

// Whether the move StartSystemMove began has ended: the left button is up, or
// the server cannot be asked. Then *topLeft is the window's top-left on the
// screen as the server has it now (the program may not have read the
// manager's last move yet); elsewhere than under X, the window's geometry.
bool SystemMoveEnded(QWidget* window, QPoint* topLeft);

}  // namespace sf_window
