#pragma once
// Small pieces shared by the dialog and the main window.
//
// Threading: GUI thread only.

#include <QColor>
#include <QObject>
#include <QPoint>
#include <QRect>
#include <QRegion>
#include <QSize>
#include <QString>
#include <Qt>

#include "ui/sfwintypes.h"

class ISFDialogEvent;
class QBitmap;
class QDropEvent;
class QEvent;
class QLabel;
class QWidget;

namespace sf_window {

// Where CenterWindow puts a window: centred in its parent's rectangle (in
// global coordinates), or without a parent in the available area of its
// screen; the area's top-left when the size does not fit.
QPoint CenterPosition(const QWidget* window, const QSize& designSize, const QSize& skinSize);
// Pure form: the area and the available desktop extent given.
QPoint CenterIn(const QRect& area, const QRect& available, const QSize& designSize, const QSize& skinSize);

QRect PrimaryAvailable();
QRect PrimaryScreen();

QLabel* MakeTitleLabel(QWidget* parent, const QColor& textColor);

// A window mask of the size with rounded corners of radii rx and ry: set
// (inside) within the rounded rectangle, clear outside it.
QBitmap RoundedMask(const QSize& size, double rx, double ry);
// The same shape as a region, without a window-sized bitmap: the rectangle
// itself for radii 0 x 0; otherwise the straight middle as rectangles and the
// four corners taken from the mask of the smallest window with these radii
// (the corners of a larger window are the same pixels, moved).
QRegion RoundedRegion(const QSize& size, int rx, int ry);

// The local file path of the first dropped URL (forward slashes), or empty.
QString FirstDroppedFile(const QDropEvent* e);
// Hands the first dropped file to the sink (when there is one); false when
// the drop holds no local file.
bool DeliverDroppedFile(ISFDialogEvent* sink, const QDropEvent* e);

// The window's geometry in the facade's RECT form (right and bottom inside).
void ScreenToClient(const QWidget* window, POINT* pt);
void ScreenToClient(const QWidget* window, RECT* rect);
void ClientRect(const QWidget* window, RECT* rect);
void WindowRect(const QWidget* window, RECT* rect);
// Flag 1 keeps the size, flag 2 keeps the position; then a repaint.
void SetWindowPos(QWidget* window, int x, int y, int cx, int cy, UINT flags);

// A custom event for a dialog window: dispatched to the sink's message map.
// Returns 1 for the OK command, 2 for the cancel command (which the window
// then carries out), 0 otherwise or without a sink.
int DispatchDialogEvent(ISFDialogEvent* sink, QEvent* e);

// The title buttons of a skinned frame: the lit one (1 close, 2 maximise,
// 3 minimise, 0 none) and how it is drawn (CSFSkinFrame::ButtonState).
struct TitleButtons {
  int active = 0;
  int state = 0;
  // Lights the given button in the given state; button 0 puts every button
  // out. Returns button != 0.
  bool Light(int button, int buttonState);
  void Clear() { Light(0, 0); }
};

// What a click released on a title button asks of the window.
enum class TitleClick { None, Close, Normal, Maximize, Minimize };
TitleClick TitleClickFor(int button, Qt::WindowStates windowState);

// Carries out a title click on a window with the four queued title signals
// (the dialog and the main window): the signal, and a minimise at once.
template <class Window>
void RunTitleClick(Window* window, TitleClick click) {
  switch (click) {
    case TitleClick::Close:
      emit window->sgnClose();
      break;
    case TitleClick::Normal:
      emit window->sgnNormal();
      break;
    case TitleClick::Maximize:
      emit window->sgnMaximized();
      break;
    case TitleClick::Minimize:
      emit window->sgnMinimized();
      window->setWindowState(Qt::WindowMinimized);
      break;
    case TitleClick::None:
      break;
  }
}

}  // namespace sf_window
