/*
 * Turns a point in a window into a Windows hit-test code, and such a code into the matching Qt
 * edges; a code that names no border gives no edges.
 */
#include "ui/sfhittest.h"

#include "ui/sfwintypes.h"

int SFHitTest(int width, int height, int x, int y, bool overChild) {
  const bool left = x >= 0 && x <= 2;
  const bool right = x >= width - 2 && x <= width;
  const bool top = y >= 0 && y <= 2;
  const bool bottom = y >= height - 2 && y <= height;
  int code = overChild ? HTCLIENT : HTCAPTION;
  // Later matches overwrite earlier ones, so the corners must come last: in a 100x50 window the
  // point (1, 49) goes from HTLEFT to HTBOTTOM and ends as HTBOTTOMLEFT.
  if (left) code = HTLEFT;
  if (right) code = HTRIGHT;
  if (top) code = HTTOP;
  if (bottom) code = HTBOTTOM;
  if (left && top) code = HTTOPLEFT;
  if (right && top) code = HTTOPRIGHT;
  if (left && bottom) code = HTBOTTOMLEFT;
  if (right && bottom) code = HTBOTTOMRIGHT;
  return code;
}

Qt::Edges SFHitTestEdges(int code) {
  switch (code) {
    case HTLEFT: return Qt::LeftEdge;
    case HTRIGHT: return Qt::RightEdge;
    case HTTOP: return Qt::TopEdge;
    case HTBOTTOM: return Qt::BottomEdge;
    case HTTOPLEFT: return Qt::TopEdge | Qt::LeftEdge;
    case HTTOPRIGHT: return Qt::TopEdge | Qt::RightEdge;
    case HTBOTTOMLEFT: return Qt::BottomEdge | Qt::LeftEdge;
    case HTBOTTOMRIGHT: return Qt::BottomEdge | Qt::RightEdge;
    default: return Qt::Edges();
  }
}
