/*
 * Draws the circle's outline through a QBCircleDrawer and fades its opacity with a QBAnimation
 * driven by the frame clock, calling the redraw callback at each step. The outline's place and
 * size come from mapping the content circle through the view's overlay transform. Line width and
 * shadow radius are multiplied by the content scale factor and set again only when that factor
 * changes.
 */
#include "apps/Vellora/tools/redeye/RedEyeOverlayDrawer.h"

#include "common/QBKit/view/QBView.h"

#include <algorithm>

RedEyeOverlayDrawer::RedEyeOverlayDrawer(QBFrameClock& clock, std::function<void()> redraw)
    : clock_(clock), redraw_(std::move(redraw))
{
    circleDrawer_.setOpacity(0);
    circleDrawer_.setShadowColor(QBColor::grey(0.15f));
}

RedEyeOverlayDrawer::~RedEyeOverlayDrawer() = default;

void RedEyeOverlayDrawer::qbViewDrawOverlayCenter(QBView& view, QBPoint center, double radius)
{
    const double scale = view.contentScaleFactor();
    // scale_ starts at 0, so the first draw always sets the widths; after that, only a change of
    // content scale resets them.
    if (scale != scale_) {
        scale_ = scale;
        circleDrawer_.setLineWidth(kLineWidth * scale);
        circleDrawer_.setShadowRadius(kShadowRadius * scale);
    }
    const QBRect square = view.overlayTransform().apply(QBRect {center.x - radius, center.y - radius, 2 * radius, 2 * radius});
    circleDrawer_.setRadius(square.width / 2 * scale);
    circleDrawer_.drawCircleCenteredAt({square.x + square.width / 2, square.y + square.height / 2}, view);
}

void RedEyeOverlayDrawer::qbViewAnimateOpacityTo(double opacity)
{
    opacity = std::clamp(opacity, 0.0, 1.0);
    // A second request for the target already being faded to leaves the running fade alone instead
    // of restarting it from the current opacity.
    if (animating() && endOpacity_ == opacity)
        return;
    stopAnimations();
    startOpacity_ = circleDrawer_.opacity();
    endOpacity_ = opacity;
    if (startOpacity_ == endOpacity_) {
        redraw_();
        return;
    }
    animation_ = std::make_unique<QBAnimation>(clock_, [this](double, double total) {
        // progress goes from 0 to 1 over kFadeDuration, and returning false at 1 ends the
        // animation; e.g. halfway through a fade from 0 to 1 gives opacity 0.5.
        const double progress = std::min(total / kFadeDuration, 1.0);
        circleDrawer_.setOpacity(startOpacity_ + (endOpacity_ - startOpacity_) * progress);
        redraw_();
        return progress < 1;
    });
}

void RedEyeOverlayDrawer::stopAnimations()
{
    animation_.reset();
}
