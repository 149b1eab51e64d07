/*
 * Renders a QBView into an off-screen texture drawer sized as the bounds times the scale, and
 * draws its overlay layers into a zeroed Cairo image of the same pixel size. requestRender only
 * sets a flag; renderIfRequested or renderNow clears it and runs the view's drawFrame between
 * beginDraw and endDraw, and readFrame then flips the texture rows to put the top row first.
 */
#include "common/QBKit/view/QBOffscreenViewHost.h"

#include "common/QBKit/rendering/QBTextureDrawer.h"
#include "common/QBKit/texture/QBTexture.h"
#include "common/QBKit/view/QBView.h"

#include <cairo.h>

#include <cmath>

QBOffscreenViewHost::QBOffscreenViewHost(QBSize bounds, double scale) : scale_(scale)
{
    resize(bounds);
}

QBOffscreenViewHost::~QBOffscreenViewHost() = default;

void QBOffscreenViewHost::resize(QBSize bounds)
{
    bounds_ = bounds;
    // Each side is floored and kept at least one pixel: bounds of 100.7 by 0 at scale 2 give a 201
    // by 1 screen. The drawer is rebuilt, so viewFramebuffer has to be asked again after a resize.
    const double width = std::max(1.0, std::floor(bounds.width * scale_));
    const double height = std::max(1.0, std::floor(bounds.height * scale_));
    screen_ = std::make_unique<QBTextureDrawer>(QBSize {width, height});
    if (view_)
        view_->hostBoundsDidChange();
}

GLuint QBOffscreenViewHost::viewFramebuffer() const
{
    return screen_->framebuffer();
}

void QBOffscreenViewHost::renderNow()
{
    // The flag is cleared even when no view is set, so a request made without a view is dropped
    // rather than kept for later.
    renderRequested_ = false;
    if (!view_)
        return;
    screen_->beginDraw();
    view_->drawFrame();
    screen_->endDraw();
}

bool QBOffscreenViewHost::renderIfRequested()
{
    if (!renderRequested_)
        return false;
    renderNow();
    return true;
}

cv::Mat QBOffscreenViewHost::readFrame()
{
    cv::Mat frame = screen_->texture()->matrix();
    cv::Mat upright;
    cv::flip(frame, upright, 0);  // GL rows start at the bottom
    return upright;
}

cv::Mat QBOffscreenViewHost::drawOverlays()
{
    overlayRequested_ = false;
    const int width = static_cast<int>(std::floor(bounds_.width * scale_));
    const int height = static_cast<int>(std::floor(bounds_.height * scale_));
    // Cairo draws straight into the matrix bytes using the matrix's row step, and cairo_scale lets
    // the layers draw in points.
    cv::Mat pixels = cv::Mat::zeros(height, width, CV_8UC4);
    cairo_surface_t* surface = cairo_image_surface_create_for_data(pixels.data, CAIRO_FORMAT_ARGB32, width, height,
        static_cast<int>(pixels.step[0]));
    cairo_t* context = cairo_create(surface);
    cairo_scale(context, scale_, scale_);
    if (view_)
        view_->drawOverlayLayers(context);
    cairo_destroy(context);
    cairo_surface_flush(surface);
    cairo_surface_destroy(surface);
    return pixels;
}
