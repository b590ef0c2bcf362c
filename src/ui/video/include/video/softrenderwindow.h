#pragma once
// What the renderer needs of the window it draws for. The play window
// implements it; tests use a stub.
//
// Threading: called on the GUI thread by the renderer.

#include <QRect>
#include <QSize>

class ISoftRenderWindow
{
public:
    virtual ~ISoftRenderWindow() = default;
    // The window's rectangle on the screen. A hidden or minimised window
    // reports a rectangle whose four coordinates are all negative.
    virtual QRect WindowRect() const = 0;
    // The size of the window's drawing area (the back surface's size).
    virtual QSize ClientSize() const = 0;
    // The back surface holds a new picture: schedule a repaint (update()).
    virtual void Present() = 0;
};
