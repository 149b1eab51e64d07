#pragma once
// An OpenGL ES 2.0 context on EGL without any surface (Mesa's surfaceless
// platform): no display server and no DRM device needed. Rendering goes into
// framebuffer objects. Move-only; the context is destroyed with its owner.
#include <epoxy/egl.h>

#include <memory>
#include <string>

class QBEGLContext {
public:
    // shareWith: textures and programs made in either context serve both.
    static std::unique_ptr<QBEGLContext> createHeadless(std::string* error = nullptr, const QBEGLContext* shareWith = nullptr);

    QBEGLContext(const QBEGLContext&) = delete;
    QBEGLContext& operator=(const QBEGLContext&) = delete;
    ~QBEGLContext();

    bool makeCurrent() const;
    bool isCurrent() const;
    static void clearCurrent();
    // Whether the calling thread has any EGL context current.
    static bool anyContextCurrent();

    EGLDisplay display() const { return display_; }
    EGLContext context() const { return context_; }

private:
    QBEGLContext(EGLDisplay display, EGLContext context) : display_(display), context_(context) {}

    EGLDisplay display_ = EGL_NO_DISPLAY;
    EGLContext context_ = EGL_NO_CONTEXT;
};
