#pragma once
// The outline of Red Eye's circle over the canvas: a smooth white ring with
// a soft shadow, a constant width on screen at every zoom, fading in and out.
#include "common/QBKit/base/QBGeometry.h"
#include "common/QBKit/painting/QBCircleDrawer.h"
#include "common/QBKit/view/QBAnimation.h"

#include <functional>
#include <memory>

class QBFrameClock;
class QBView;

class RedEyeOverlayDrawer {
public:
    static constexpr double kFadeDuration = 0.15;  // seconds
    static constexpr double kLineWidth = 2;        // points
    static constexpr double kShadowRadius = 1.5;   // points

    // `redraw` asks for a frame while the outline fades.
    RedEyeOverlayDrawer(QBFrameClock& clock, std::function<void()> redraw);
    ~RedEyeOverlayDrawer();

    // Draws the outline of the circle (content points) in the view's frame.
    void qbViewDrawOverlayCenter(QBView& view, QBPoint center, double radius);
    // Fades linearly from the current opacity to `opacity`; asking again for
    // where it is already going changes nothing.
    void qbViewAnimateOpacityTo(double opacity);
    void stopAnimations();
    bool animating() const { return animation_ && animation_->isActive(); }
    double opacity() const { return circleDrawer_.opacity(); }
    void setOpacity(double opacity) { circleDrawer_.setOpacity(opacity); }
    double targetOpacity() const { return endOpacity_; }

private:
    QBFrameClock& clock_;
    std::function<void()> redraw_;
    QBCircleDrawer circleDrawer_;
    std::unique_ptr<QBAnimation> animation_;
    double startOpacity_ = 0;
    double endOpacity_ = 0;
    double scale_ = 0;
};
