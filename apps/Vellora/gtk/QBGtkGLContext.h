#pragma once
// The application's one OpenGL ES context under GTK. It is made from the
// display, not from a window, so the textures, programs and framebuffers made
// with it serve every GtkGLArea and outlive any window. Every canvas's
// GtkGLArea is handed this context through its create-context signal.
//
// Shared by the application and its canvases (std::shared_ptr): the context
// lives until the last of them is gone, so GL objects can always be deleted
// with it current.
#include <gtk/gtk.h>

#include <memory>
#include <string>

class QBGtkGLContext {
public:
    // Creates and realises an OpenGL ES context on `display`; null with the
    // reason in `error` when the display cannot give one.
    static std::shared_ptr<QBGtkGLContext> create(GdkDisplay* display, std::string* error = nullptr);

    ~QBGtkGLContext();
    QBGtkGLContext(const QBGtkGLContext&) = delete;
    QBGtkGLContext& operator=(const QBGtkGLContext&) = delete;

    GdkGLContext* context() const { return context_; }
    // GTK makes its own renderer's context current to draw windows: call this
    // before any GL work outside a GtkGLArea's render signal.
    void makeCurrent() const;
    bool isCurrent() const;

    // Makes `area` draw with this context (from its next realisation on);
    // detach before this context or its owner's hold on it goes away.
    void attach(GtkGLArea* area) const;
    void detach(GtkGLArea* area) const;

    // "OpenGL ES 3.2 (EGL)" and the like, for the log.
    std::string description() const;

private:
    explicit QBGtkGLContext(GdkGLContext* context) : context_(context) {}
    static GdkGLContext* onCreateContext(GtkGLArea* area, gpointer self);

    GdkGLContext* context_;  // owned reference
};
