#pragma once
// The canvas widget: a QBView shown in GTK.
//
//   GtkOverlay "canvas"
//   ├── GtkGLArea "canvas-gl"           the picture, drawn by QBView::drawFrame
//   └── GtkDrawingArea "canvas-overlay" the 2-D overlay layers (Cairo); it takes
//                                       no input, so touches reach the GL area
//
// The canvas is the view's host: it renders only when the view asks, tells the
// view when its size changes, gives it the widget's frame clock, and feeds it
// the GL area's raw input through a QBTouchSource. The GL area draws with the
// application's one context.
//
// The C++ object owns the view and holds a reference on its widget; put
// widget() into a window and keep the object alive as long as the window.
#include "common/QBKit/view/QBView.h"
#include "common/QBKit/view/QBViewHost.h"
#include "apps/Vellora/gtk/QBGtkFrameClock.h"
#include "apps/Vellora/gtk/QBGtkGLContext.h"
#include "apps/Vellora/gtk/QBGtkInputAdapter.h"

#include "common/QBKit/input/QBTouchSource.h"

#include <gtk/gtk.h>

#include <functional>
#include <memory>
#include <string>

class QBGtkCanvas : public QBViewHost {
public:
    // The canvas's grey where no picture is (the view clears to the same).
    static constexpr float kBackgroundGrey = 0.11f;

    explicit QBGtkCanvas(std::shared_ptr<QBGtkGLContext> context);
    ~QBGtkCanvas() override;
    QBGtkCanvas(const QBGtkCanvas&) = delete;
    QBGtkCanvas& operator=(const QBGtkCanvas&) = delete;

    GtkWidget* widget() const { return root_.widget; }
    GtkGLArea* glArea() const { return GTK_GL_AREA(glArea_); }
    GtkWidget* overlayArea() const { return drawingArea_; }
    const std::shared_ptr<QBGtkGLContext>& glContext() const { return context_; }

    // GL work on the view outside its render (set-up, teardown) needs the
    // application context current: makeCurrent() first.
    QBView& view() { return *view_; }
    // Shows (and gives input to) a view owned elsewhere, such as a screen
    // controller's canvas; null goes back to the canvas's own view. The view
    // must use this canvas as its host and outlive its time here.
    void setShownView(QBView* view);
    QBView& shownView() { return shown_ ? *shown_ : *view_; }
    QBTouchSource& touchSource() { return touchSource_; }
    void makeCurrent() const { context_->makeCurrent(); }

    // Why the GL area could not draw, empty while it can.
    std::string glError() const;
    // Frames drawn so far (each one a render the view asked for, or a resize).
    unsigned frameCount() const { return frameCount_; }
    // Called after each frame the canvas draws, while GTK is drawing: an
    // observer that changes widgets defers that to the main loop.
    void setFrameObserver(std::function<void()> observer) { frameObserver_ = std::move(observer); }
    // Whether the view asked for a frame that is not drawn yet.
    bool isRenderPending() const { return renderPending_; }

    // QBViewHost
    QBSize viewBounds() const override;
    double viewContentScaleFactor() const override;
    void requestRender() override;
    void requestOverlayRedraw() override;
    QBFrameClock& frameClock() override { return frameClock_; }
    QBGtkFrameClock& gtkFrameClock() { return frameClock_; }
    GLuint viewFramebuffer() const override { return framebuffer_; }

private:
    // Input reaches the view with the application context current.
    class ViewInput : public QBInputSink {
    public:
        explicit ViewInput(QBGtkCanvas& canvas) : canvas_(canvas) {}
        void handleTouchEvent(const QBTouchEvent& event) override;
        void handleIndirectEvent(const QBIndirectEvent& event) override;

    private:
        QBGtkCanvas& canvas_;
    };
    struct WidgetReference {
        GtkWidget* widget;
        explicit WidgetReference(GtkWidget* w) : widget(GTK_WIDGET(g_object_ref_sink(w))) {}
        ~WidgetReference() { g_object_unref(widget); }
    };

    static void onRealize(GtkWidget* area, gpointer self);
    static void onScaleFactorChanged(GObject* area, GParamSpec*, gpointer self);
    static void onResize(GtkGLArea* area, int width, int height, gpointer self);
    static gboolean onRender(GtkGLArea* area, GdkGLContext* context, gpointer self);
    static void onDrawOverlay(GtkDrawingArea* area, cairo_t* cr, int width, int height, gpointer self);
    void applyScaleFactor();

    std::shared_ptr<QBGtkGLContext> context_;
    WidgetReference root_;  // the GtkOverlay; released last
    GtkWidget* glArea_;
    GtkWidget* drawingArea_;
    QBGtkFrameClock frameClock_;  // outlives the view, whose animations tick on it
    ViewInput input_;
    QBTouchSource touchSource_;
    std::unique_ptr<QBView> view_;
    QBView* shown_ = nullptr;  // not owned; null: view_
    std::unique_ptr<QBGtkInputAdapter> adapter_;
    GLuint framebuffer_ = 0;
    bool resizing_ = false;
    bool renderPending_ = false;
    unsigned frameCount_ = 0;
    std::function<void()> frameObserver_;
};
