#pragma once
// The renderer's callback interface, implemented by the play window: draws its
// own overlays with a painter on the back surface after a picture reached it.
//
// Threading: called on the GUI thread by the renderer while it holds its
// back-surface mutex; implementations must not call back into the renderer.

#include <QRect>

class QPainter;

class ISFVideoRenderCallback
{
public:
    virtual ~ISFVideoRenderCallback() = default;
    // After the main picture reached the back surface; rect is always null.
    virtual void OnRenderCallback(const QRect* rect, QPainter* dc)
    {
        (void)rect;
        (void)dc;
    }
    // After the second picture reached insetRect of the back surface.
    virtual void DrawOverlays(const QRect* insetRect, QPainter* dc)
    {
        (void)insetRect;
        (void)dc;
    }
};
