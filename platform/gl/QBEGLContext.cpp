/*
 * Creates OpenGL ES 2 contexts with no surface on one process-wide surfaceless EGL display and
 * switches which context is current on the calling thread. createHeadless opens the display once,
 * binds the ES API, picks a pbuffer-capable RGBA8 config and makes the context, optionally sharing
 * with another context on the same display. The destructor releases the context from the calling
 * thread before destroying it.
 */
#include "platform/gl/QBEGLContext.h"

#include <mutex>

namespace {

// Appends the current EGL error code, as four hex digits, to the message. It must run right after
// the failing EGL call, before any other EGL call changes that code. A null error pointer makes it
// do nothing.
void setError(std::string* error, const char* what)
{
    if (error)
        *error = std::string(what) + " (EGL error 0x" + [] {
            char buffer[16];
            std::snprintf(buffer, sizeof buffer, "%04x", eglGetError());
            return std::string(buffer);
        }() + ")";
}

// The surfaceless display is initialised once per process and never
// terminated: terminating it would destroy every context made on it.
EGLDisplay surfacelessDisplay(std::string* error)
{
    static std::once_flag once;
    static EGLDisplay display = EGL_NO_DISPLAY;
    static std::string initError;
    // A failed first attempt is never retried: every later call returns EGL_NO_DISPLAY and copies
    // the same initError message.
    std::call_once(once, [] {
        EGLDisplay candidate = eglGetPlatformDisplayEXT(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
        if (candidate == EGL_NO_DISPLAY) {
            setError(&initError, "no surfaceless EGL display");
            return;
        }
        EGLint major = 0, minor = 0;
        if (!eglInitialize(candidate, &major, &minor)) {
            setError(&initError, "eglInitialize failed");
            return;
        }
        // display is only set once eglInitialize has succeeded, so no caller ever gets a display
        // that is not initialised.
        display = candidate;
    });
    if (display == EGL_NO_DISPLAY && error)
        *error = initError;
    return display;
}

}  // namespace

// Each failure step returns null and leaves its reason in *error. The display must exist before
// eglBindAPI, which sets per-thread state, so the API is bound again on every call. All contexts
// share the one display, so shareWith always names a context on the same display.
std::unique_ptr<QBEGLContext> QBEGLContext::createHeadless(std::string* error, const QBEGLContext* shareWith)
{
    EGLDisplay display = surfacelessDisplay(error);
    if (display == EGL_NO_DISPLAY)
        return nullptr;
    if (!eglBindAPI(EGL_OPENGL_ES_API)) {
        setError(error, "eglBindAPI(EGL_OPENGL_ES_API) failed");
        return nullptr;
    }
    // No window will ever be made: ask for pbuffer-capable configs (the
    // default, window surfaces, does not exist on the surfaceless platform).
    const EGLint configAttributes[] = {
        EGL_SURFACE_TYPE, EGL_PBUFFER_BIT,
        EGL_RENDERABLE_TYPE, EGL_OPENGL_ES2_BIT,
        EGL_RED_SIZE, 8, EGL_GREEN_SIZE, 8, EGL_BLUE_SIZE, 8, EGL_ALPHA_SIZE, 8,
        EGL_NONE,
    };
    EGLConfig config = nullptr;
    EGLint count = 0;
    // Only the first matching config is asked for; a count below one means nothing matched even
    // when the call succeeds.
    if (!eglChooseConfig(display, configAttributes, &config, 1, &count) || count < 1) {
        setError(error, "no EGL config for OpenGL ES 2");
        return nullptr;
    }
    const EGLint contextAttributes[] = {EGL_CONTEXT_CLIENT_VERSION, 2, EGL_NONE};
    EGLContext context = eglCreateContext(display, config, shareWith ? shareWith->context_ : EGL_NO_CONTEXT,
        contextAttributes);
    if (context == EGL_NO_CONTEXT) {
        setError(error, "eglCreateContext failed");
        return nullptr;
    }
    return std::unique_ptr<QBEGLContext>(new QBEGLContext(display, context));
}

QBEGLContext::~QBEGLContext()
{
    // This checks only the calling thread, so a context current on another thread is destroyed
    // without being released there.
    if (isCurrent())
        clearCurrent();
    if (context_ != EGL_NO_CONTEXT)
        eglDestroyContext(display_, context_);
}

bool QBEGLContext::makeCurrent() const
{
    // Binds the context with no draw or read surface, so drawing only reaches framebuffer objects.
    // It returns false when the context cannot be made current on this thread.
    return eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, context_) == EGL_TRUE;
}

bool QBEGLContext::isCurrent() const
{
    return eglGetCurrentContext() == context_;
}

// Uses the thread's current display rather than a member, so it releases whatever context is
// current on this thread, whichever object made it. With nothing current it does nothing.
void QBEGLContext::clearCurrent()
{
    EGLDisplay display = eglGetCurrentDisplay();
    if (display != EGL_NO_DISPLAY)
        eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
}

bool QBEGLContext::anyContextCurrent()
{
    return eglGetCurrentContext() != EGL_NO_CONTEXT;
}
