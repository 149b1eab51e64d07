#pragma once
// What a canvas needs from the surface that shows it: a GtkGLArea in the
// application, an off-screen framebuffer in tests and batch work. The host
// calls QBView::drawFrame() from its own render step with its framebuffer
// bound, and QBView::drawOverlayLayers() from its 2-D overlay.
#include "common/QBKit/base/QBGeometry.h"
#include "platform/gl/QBGL.h"

class QBFrameClock;

class QBViewHost {
public:
    virtual ~QBViewHost() = default;

    // The view's bounds in points and its pixels per point.
    virtual QBSize viewBounds() const = 0;
    virtual double viewContentScaleFactor() const = 0;
    // Asks for drawFrame() soon (once, however often it is asked before).
    virtual void requestRender() = 0;
    // Asks for the 2-D overlay layers to be drawn again.
    virtual void requestOverlayRedraw() = 0;
    // The display-refresh clock; it only runs while someone listens.
    virtual QBFrameClock& frameClock() = 0;
    // The framebuffer frames go to (a GtkGLArea draws into its own, not 0).
    virtual GLuint viewFramebuffer() const = 0;
};
