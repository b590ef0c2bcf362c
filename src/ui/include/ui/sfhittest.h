#pragma once
// The main window's border hit test: which part of a frameless window a
// point (in window coordinates) lies in. Bands are 3 pixels wide.
//
// Threading: pure functions.

#include <Qt>

// HTCAPTION over no child widget, HTCLIENT over one; a point in a border band
// gives HTLEFT, HTRIGHT, HTTOP, HTBOTTOM or a corner code.
int SFHitTest(int width, int height, int x, int y, bool overChild);

// The window edges that a border code resizes; none for other codes.
Qt::Edges SFHitTestEdges(int code);
