/*
 * Creates one GdkGLContext from the display, restricted to OpenGL ES 2.0, and wraps it so
 * GtkGLAreas can draw with it. The areas receive it by answering their create-context signal with
 * an extra reference. The wrapper keeps its own single reference, released in the destructor.
 * Creation returns null with a message whenever any step fails.
 */
#include "apps/Vellora/gtk/QBGtkGLContext.h"

#include <epoxy/egl.h>

std::shared_ptr<QBGtkGLContext> QBGtkGLContext::create(GdkDisplay* display, std::string* error)
{
    // Builds "what: message" into error when a string is given, frees the GError (null is
    // accepted), and returns null, so each failure path is a single return.
    auto fail = [error](const char* what, GError* gerror) -> std::shared_ptr<QBGtkGLContext> {
        if (error)
            *error = std::string(what) + (gerror ? std::string(": ") + gerror->message : std::string());
        g_clear_error(&gerror);
        return nullptr;
    };
    if (!display)
        return fail("no display", nullptr);
    GError* gerror = nullptr;
    GdkGLContext* context = gdk_display_create_gl_context(display, &gerror);
    if (!context)
        return fail("the display offers no OpenGL", gerror);
    // Every picture operation is written for OpenGL ES 2.0.
    gdk_gl_context_set_allowed_apis(context, GDK_GL_API_GLES);
    gdk_gl_context_set_required_version(context, 2, 0);
    // Realising fixes the API and version; on failure no wrapper owns the context yet, so its
    // reference is dropped here.
    if (!gdk_gl_context_realize(context, &gerror)) {
        g_object_unref(context);
        return fail("the display offers no OpenGL ES 2.0 context", gerror);
    }
    // The constructor is private, so std::make_shared cannot reach it and the pointer is built
    // with new.
    return std::shared_ptr<QBGtkGLContext>(new QBGtkGLContext(context));
}

QBGtkGLContext::~QBGtkGLContext()
{
    // Clears only when this context is current, leaving any other current context alone.
    if (isCurrent())
        gdk_gl_context_clear_current();
    g_object_unref(context_);
}

void QBGtkGLContext::makeCurrent() const
{
    gdk_gl_context_make_current(context_);
}

bool QBGtkGLContext::isCurrent() const
{
    return gdk_gl_context_get_current() == context_;
}

GdkGLContext* QBGtkGLContext::onCreateContext(GtkGLArea*, gpointer self)
{
    // The area keeps its own reference and drops it when it is unrealised.
    return GDK_GL_CONTEXT(g_object_ref(static_cast<QBGtkGLContext*>(self)->context_));
}

void QBGtkGLContext::attach(GtkGLArea* area) const
{
    // Signal user data is a non-const gpointer; detach passes the same pointer so the handler
    // matches.
    g_signal_connect(area, "create-context", G_CALLBACK(onCreateContext), const_cast<QBGtkGLContext*>(this));
}

void QBGtkGLContext::detach(GtkGLArea* area) const
{
    g_signal_handlers_disconnect_by_func(area, reinterpret_cast<gpointer>(onCreateContext),
        const_cast<QBGtkGLContext*>(this));
}

std::string QBGtkGLContext::description() const
{
    int major = 0, minor = 0;
    gdk_gl_context_get_version(context_, &major, &minor);
    const bool es = gdk_gl_context_get_api(context_) == GDK_GL_API_GLES;
    // GDK draws through EGL or GLX; an EGL context is current on the thread
    // only in the first case.
    makeCurrent();
    // Leaves this context current after description returns.
    const bool egl = eglGetCurrentContext() != EGL_NO_CONTEXT;
    return std::string(es ? "OpenGL ES " : "OpenGL ") + std::to_string(major) + "." + std::to_string(minor)
        + (egl ? " (EGL)" : " (GLX)");
}
