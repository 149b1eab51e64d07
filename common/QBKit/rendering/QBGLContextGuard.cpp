/*
 * Captures whichever EGL display, context and draw and read surfaces are current at construction,
 * and makes that context current again on destruction; when no context was current, it instead
 * releases whatever context is current by then.
 */
#include "common/QBKit/rendering/QBGLContextGuard.h"

#include <epoxy/egl.h>

std::unique_ptr<QBGLContextGuard> QBGLContextGuard::contextGuardForCurrentContext()
{
    return std::make_unique<QBGLContextGuard>();
}

QBGLContextGuard::QBGLContextGuard()
    : display_(eglGetCurrentDisplay())
    , context_(eglGetCurrentContext())
    , drawSurface_(eglGetCurrentSurface(EGL_DRAW))
    , readSurface_(eglGetCurrentSurface(EGL_READ))
{
}

QBGLContextGuard::~QBGLContextGuard()
{
    if (context_ != EGL_NO_CONTEXT && display_ != EGL_NO_DISPLAY) {
        eglMakeCurrent(static_cast<EGLDisplay>(display_), static_cast<EGLSurface>(drawSurface_),
            static_cast<EGLSurface>(readSurface_), static_cast<EGLContext>(context_));
    } else if (EGLDisplay current = eglGetCurrentDisplay(); current != EGL_NO_DISPLAY) {
        // Nothing was current at construction, so the scope ends with no context current on the
        // display that is current now.
        eglMakeCurrent(current, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    }
}
