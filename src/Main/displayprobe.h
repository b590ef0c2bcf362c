// Whether the platform the program will show on can be reached, asked
// before the application object exists: without a display the Qt platform
// layer aborts the process, which tells a user nothing.
//
// Threading: any thread; no shared state.
#pragma once

#include <QByteArray>
#include <QString>

// platform: the -platform value, else QT_QPA_PLATFORM, else X11 ("xcb");
// a list separated by ";" is tried in order, and one that can be reached is
// enough. display: the -display value, else DISPLAY. X11 needs an X server
// that accepts this program; Wayland a socket of the compositor; any other
// platform (offscreen, minimal, vnc, ...) needs nothing. Returns an empty
// text when the display can be reached, else why not, for the user.
QString WhyNoDisplay(const QByteArray& platformArg, const QByteArray& displayArg);
