#pragma once
// Small pieces shared by the dialog and the main window.
//
// Threading: GUI thread only.

#include <QColor>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>

class QDropEvent;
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

// The local file path of the first dropped URL (forward slashes), or empty.
QString FirstDroppedFile(const QDropEvent* e);

}  // namespace sf_window
