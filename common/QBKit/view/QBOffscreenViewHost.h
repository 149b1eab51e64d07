#pragma once
// A view host without a display: frames go into an off-screen framebuffer
// (the "screen"), time is a virtual clock, and overlays go into a Cairo image.
// Tests and benchmarks drive a QBView through it with synthetic touches and
// read the frames back.
#include "common/QBKit/view/QBViewHost.h"

#include "common/QBKit/input/QBVirtualClock.h"

#include <opencv2/core.hpp>

#include <memory>

class QBTextureDrawer;
class QBView;

class QBOffscreenViewHost : public QBViewHost {
public:
    QBOffscreenViewHost(QBSize bounds, double scale = 1.0);
    ~QBOffscreenViewHost() override;

    void setView(QBView* view) { view_ = view; }  // not owned
    void resize(QBSize bounds);

    QBSize viewBounds() const override { return bounds_; }
    double viewContentScaleFactor() const override { return scale_; }
    void requestRender() override { renderRequested_ = true; ++renderRequests_; }
    void requestOverlayRedraw() override { overlayRequested_ = true; }
    QBFrameClock& frameClock() override { return clock_; }
    GLuint viewFramebuffer() const override;

    QBVirtualClock& clock() { return clock_; }
    bool renderRequested() const { return renderRequested_; }
    unsigned renderRequests() const { return renderRequests_; }
    // Draws a frame when one was asked for; returns whether it did.
    bool renderIfRequested();
    void renderNow();
    // The last frame, top row first, RGBA bytes.
    cv::Mat readFrame();
    // The overlay layers drawn into a Cairo image (premultiplied BGRA as Cairo keeps it).
    cv::Mat drawOverlays();

private:
    QBSize bounds_;
    double scale_;
    QBVirtualClock clock_;
    std::unique_ptr<QBTextureDrawer> screen_;
    QBView* view_ = nullptr;
    bool renderRequested_ = false;
    bool overlayRequested_ = false;
    unsigned renderRequests_ = 0;
};
