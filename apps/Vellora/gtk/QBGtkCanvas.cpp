#include "apps/Vellora/gtk/QBGtkCanvas.h"

#include "common/QBKit/base/QBLogger.h"
#include "common/QBKit/device/QBDevice.h"

#include <algorithm>

QBGtkCanvas::QBGtkCanvas(std::shared_ptr<QBGtkGLContext> context)
    : context_(std::move(context)),
      root_(gtk_overlay_new()),
      glArea_(gtk_gl_area_new()),
      drawingArea_(gtk_drawing_area_new()),
      frameClock_(glArea_),
      input_(*this),
      touchSource_(input_),
      view_(std::make_unique<QBView>(*this))
{
    gtk_widget_set_name(root_.widget, "canvas");
    gtk_widget_set_name(glArea_, "canvas-gl");
    gtk_widget_set_name(drawingArea_, "canvas-overlay");
    gtk_widget_set_hexpand(root_.widget, TRUE);
    gtk_widget_set_vexpand(root_.widget, TRUE);
    gtk_accessible_update_property(GTK_ACCESSIBLE(glArea_), GTK_ACCESSIBLE_PROPERTY_LABEL, "Photograph", -1);

    GtkGLArea* area = GTK_GL_AREA(glArea_);
    // Frames are drawn when the view asks, not whenever GTK redraws the widget
    // (an overlay redraw must not cost a GL frame).
    gtk_gl_area_set_auto_render(area, FALSE);
    gtk_gl_area_set_has_depth_buffer(area, FALSE);
    gtk_gl_area_set_has_stencil_buffer(area, FALSE);
    context_->attach(area);
    g_signal_connect(area, "render", G_CALLBACK(onRender), this);
    g_signal_connect(area, "resize", G_CALLBACK(onResize), this);
    g_signal_connect_after(area, "realize", G_CALLBACK(onRealize), this);
    g_signal_connect(area, "notify::scale-factor", G_CALLBACK(onScaleFactorChanged), this);

    gtk_widget_set_can_target(drawingArea_, FALSE);
    gtk_drawing_area_set_draw_func(GTK_DRAWING_AREA(drawingArea_), onDrawOverlay, this, nullptr);

    gtk_overlay_set_child(GTK_OVERLAY(root_.widget), glArea_);
    gtk_overlay_add_overlay(GTK_OVERLAY(root_.widget), drawingArea_);

    adapter_ = std::make_unique<QBGtkInputAdapter>(glArea_, touchSource_, frameClock_);
}

QBGtkCanvas::~QBGtkCanvas()
{
    adapter_.reset();
    g_signal_handlers_disconnect_by_data(glArea_, this);
    context_->detach(GTK_GL_AREA(glArea_));
    gtk_drawing_area_set_draw_func(GTK_DRAWING_AREA(drawingArea_), nullptr, nullptr, nullptr);
    // The view's textures, buffers and programs belong to the application
    // context: delete them with it current.
    context_->makeCurrent();
    view_.reset();
}

std::string QBGtkCanvas::glError() const
{
    GError* error = gtk_gl_area_get_error(GTK_GL_AREA(glArea_));
    return error ? error->message : "";
}

QBSize QBGtkCanvas::viewBounds() const
{
    return {static_cast<double>(gtk_widget_get_width(glArea_)), static_cast<double>(gtk_widget_get_height(glArea_))};
}

double QBGtkCanvas::viewContentScaleFactor() const
{
    return std::max(1, gtk_widget_get_scale_factor(glArea_));
}

void QBGtkCanvas::requestRender()
{
    // During a resize the frame that follows is drawn anyway.
    if (resizing_)
        return;
    renderPending_ = true;
    gtk_gl_area_queue_render(GTK_GL_AREA(glArea_));
}

void QBGtkCanvas::requestOverlayRedraw()
{
    gtk_widget_queue_draw(drawingArea_);
}

void QBGtkCanvas::applyScaleFactor()
{
    // The device profile's screen scale follows the screen the canvas is on.
    QBDevice::currentDevice().setGlkContentScaleFactor(viewContentScaleFactor());
    // And its points per inch, which size the finger (and so the brushes).
    GtkNative* native = gtk_widget_get_native(glArea_);
    GdkSurface* surface = native ? gtk_native_get_surface(native) : nullptr;
    GdkMonitor* monitor = surface ? gdk_display_get_monitor_at_surface(gtk_widget_get_display(glArea_), surface) : nullptr;
    if (!monitor)
        return;
    GdkRectangle geometry {};
    gdk_monitor_get_geometry(monitor, &geometry);
    const int widthMillimetres = gdk_monitor_get_width_mm(monitor);
    if (geometry.width <= 0 || widthMillimetres <= 0)
        return;
    const double pointsPerInch = geometry.width / (widthMillimetres / 25.4);
    // Projectors and some television sets report no size or a made-up one.
    constexpr double kFewest = 60, kMost = 400;
    if (pointsPerInch >= kFewest && pointsPerInch <= kMost)
        QBDevice::currentDevice().setScreenPointsPerInch(pointsPerInch);
}

void QBGtkCanvas::onRealize(GtkWidget*, gpointer data)
{
    auto* self = static_cast<QBGtkCanvas*>(data);
    if (const std::string error = self->glError(); !error.empty())
        QBLogError("The canvas cannot draw: %s", error.c_str());
    self->applyScaleFactor();
}

void QBGtkCanvas::onScaleFactorChanged(GObject*, GParamSpec*, gpointer data)
{
    auto* self = static_cast<QBGtkCanvas*>(data);
    self->applyScaleFactor();
    self->makeCurrent();
    self->shownView().hostBoundsDidChange();
}

void QBGtkCanvas::onResize(GtkGLArea*, int, int, gpointer data)
{
    // Emitted inside the GL area's drawing, with the context current, just
    // before the render.
    auto* self = static_cast<QBGtkCanvas*>(data);
    self->resizing_ = true;
    self->shownView().hostBoundsDidChange();
    self->resizing_ = false;
}

gboolean QBGtkCanvas::onRender(GtkGLArea* area, GdkGLContext*, gpointer data)
{
    auto* self = static_cast<QBGtkCanvas*>(data);
    // GtkGLArea draws into a framebuffer of its own, not 0; the view's
    // off-screen passes return to whatever is bound when the frame begins.
    gtk_gl_area_attach_buffers(area);
    GLint framebuffer = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &framebuffer);
    self->framebuffer_ = static_cast<GLuint>(framebuffer);
    const int scale = gtk_widget_get_scale_factor(GTK_WIDGET(area));
    glViewport(0, 0, gtk_widget_get_width(GTK_WIDGET(area)) * scale, gtk_widget_get_height(GTK_WIDGET(area)) * scale);
    if (!self->shownView().contentTexture()) {
        // Nothing to show yet: the bare canvas.
        glClearColor(kBackgroundGrey, kBackgroundGrey, kBackgroundGrey, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
    } else {
        self->shownView().drawFrame();
    }
    self->renderPending_ = false;
    ++self->frameCount_;
    if (self->frameObserver_)
        self->frameObserver_();
    return TRUE;
}

void QBGtkCanvas::setShownView(QBView* view)
{
    if (view == view_.get())
        view = nullptr;
    if (view == shown_)
        return;
    shown_ = view;
    makeCurrent();
    shownView().hostBoundsDidChange();
    requestRender();
    requestOverlayRedraw();
}

void QBGtkCanvas::onDrawOverlay(GtkDrawingArea*, cairo_t* cr, int, int, gpointer data)
{
    static_cast<QBGtkCanvas*>(data)->shownView().drawOverlayLayers(cr);
}

void QBGtkCanvas::ViewInput::handleTouchEvent(const QBTouchEvent& event)
{
    canvas_.makeCurrent();
    canvas_.shownView().handleTouchEvent(event);
}

void QBGtkCanvas::ViewInput::handleIndirectEvent(const QBIndirectEvent& event)
{
    canvas_.makeCurrent();
    canvas_.shownView().handleIndirectEvent(event);
}
