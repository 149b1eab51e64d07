/*
 * Keeps zoom_ and offset_ as the shown state and derives the allowed offset range from
 * zoom-dependent insets. A drag accumulates an unresisted rawOffset_ and shows it through the
 * rubber band, while a pinch scales zoomAtStart_ and holds zoomAnchor_ under the focal point. When
 * gestures end, settle either starts a zoom-bounce animation back into the limits or hands the
 * offsets to the two axis motions, which only tick advances. A finished animation calls
 * motionFinished, which rebases a running drag or settles again. Direct changes first call
 * haltMotion, and every change reports through notify.
 */
#include "common/QBKit/input/QBScrollZoomEngine.h"

#include "common/QBKit/input/QBCriticalSpring.h"
#include "common/QBKit/input/QBRubberBand.h"

#include <algorithm>
#include <cmath>

namespace {
// An animated zoom is finished once less than this fraction of its way is left.
constexpr double kAnimationRestFraction = 1e-4;
}

QBScrollZoomEngine::QBScrollZoomEngine() : QBScrollZoomEngine(Parameters{}) {}

QBScrollZoomEngine::QBScrollZoomEngine(Parameters parameters)
    : parameters_(parameters), axisX_(parameters.axis), axisY_(parameters.axis)
{
    // Starts at the fitted zoom for the initial sizes.
    limits_ = QBZoomLimits::fitting(contentSize_, boundsSize_, padding_, parameters_.maximumZoom);
    zoom_ = limits_.minimum;
}

// ----- geometry -----

QBInputInsets QBScrollZoomEngine::insetFor(double zoom) const
{
    // The inset is the larger of the padding and half the view space left over. With bounds 400
    // and content 100 at zoom 2, the inset is 100 on each side, so the x range below becomes
    // [−100, −100] and the content stays centred.
    const double horizontal = std::max(padding_, (boundsSize_.width - contentSize_.width * zoom) / 2.0);
    const double vertical = std::max(padding_, (boundsSize_.height - contentSize_.height * zoom) / 2.0);
    return {vertical, horizontal, vertical, horizontal};
}

QBScrollZoomEngine::AxisRange QBScrollZoomEngine::rangeX(double zoom) const
{
    const QBInputInsets inset = insetFor(zoom);
    // lower is the negated leading inset and upper is the scaled extent plus the trailing inset
    // minus the view size; the two are equal when the content fits and sits centred.
    return {-inset.left, contentSize_.width * zoom + inset.right - boundsSize_.width};
}

QBScrollZoomEngine::AxisRange QBScrollZoomEngine::rangeY(double zoom) const
{
    const QBInputInsets inset = insetFor(zoom);
    return {-inset.top, contentSize_.height * zoom + inset.bottom - boundsSize_.height};
}

QBInputRect QBScrollZoomEngine::rectFor(double zoom, QBInputPoint offset) const
{
    // Dividing by zoom turns scaled-space origin and view size into content units.
    return {offset.x / zoom, offset.y / zoom, boundsSize_.width / zoom, boundsSize_.height / zoom};
}

QBInputPoint QBScrollZoomEngine::clampOffset(QBInputPoint offset, double zoom) const
{
    const AxisRange x = rangeX(zoom);
    const AxisRange y = rangeY(zoom);
    return {std::clamp(offset.x, x.lower, std::max(x.lower, x.upper)),
            std::clamp(offset.y, y.lower, std::max(y.lower, y.upper))};
}

QBInputPoint QBScrollZoomEngine::resistOffset(QBInputPoint raw, double zoom) const
{
    const QBInputPoint clamped = clampOffset(raw, zoom);
    const AxisRange x = rangeX(zoom);
    const AxisRange y = rangeY(zoom);
    // An axis that does not bounce is hard-clamped instead of stretched.
    return {parameters_.bouncesHorizontally ? QBRubberBand::apply(raw.x, x.lower, x.upper, boundsSize_.width)
                                            : clamped.x,
            parameters_.bouncesVertically ? QBRubberBand::apply(raw.y, y.lower, y.upper, boundsSize_.height)
                                          : clamped.y};
}

QBInputPoint QBScrollZoomEngine::unresistOffset(QBInputPoint shown, double zoom) const
{
    const AxisRange x = rangeX(zoom);
    const AxisRange y = rangeY(zoom);
    // On an axis that does not bounce, the shown offset is normally clamped and so inside the
    // range, where invert returns it unchanged.
    return {QBRubberBand::invert(shown.x, x.lower, x.upper, boundsSize_.width),
            QBRubberBand::invert(shown.y, y.lower, y.upper, boundsSize_.height)};
}

double QBScrollZoomEngine::resistZoom(double requested) const
{
    if (!parameters_.bouncesZoom) {
        return limits_.clamp(requested);
    }
    // Resistance works on the logarithm of the zoom so that pinching in and out feel alike.
    const double range = parameters_.zoomRubberBandRange;
    if (requested > limits_.maximum) {
        // Example: maximum 20 and requested 40 give log 2 ≈ 0.693, which resists to ≈ 0.246, so
        // the zoom shows ≈ 25.6 and stays below 40 however far the pinch goes.
        return limits_.maximum * std::exp(QBRubberBand::resist(std::log(requested / limits_.maximum), range));
    }
    if (requested < limits_.minimum) {
        return limits_.minimum * std::exp(-QBRubberBand::resist(std::log(limits_.minimum / requested), range));
    }
    return requested;
}

double QBScrollZoomEngine::unresistZoom(double shown) const
{
    const double range = parameters_.zoomRubberBandRange;
    if (shown > limits_.maximum) {
        // This inverse lets beginZoom resume a stretched zoom without a jump.
        return limits_.maximum * std::exp(QBRubberBand::pullFor(std::log(shown / limits_.maximum), range));
    }
    if (shown < limits_.minimum) {
        return limits_.minimum * std::exp(-QBRubberBand::pullFor(std::log(limits_.minimum / shown), range));
    }
    return shown;
}

QBInputPoint QBScrollZoomEngine::contentPointAtViewPoint(QBInputPoint viewPoint) const
{
    // The offset is in scaled space, so adding the view point and dividing by zoom gives content
    // units.
    return (offset_ + viewPoint) / zoom_;
}

QBInputPoint QBScrollZoomEngine::viewPointForContentPoint(QBInputPoint contentPoint) const
{
    return contentPoint * zoom_ - offset_;
}

bool QBScrollZoomEngine::isZoomBouncing() const
{
    return animation_ && animation_->kind == AnimationKind::ZoomBounce;
}

bool QBScrollZoomEngine::isAnimating() const
{
    return animation_ && animation_->kind == AnimationKind::Programmatic;
}

void QBScrollZoomEngine::setContentSize(QBInputSize size)
{
    if (size == contentSize_) {
        return;  // platforms repeat sizes freely; that must not stop running motion
    }
    contentSize_ = size;
    updateLimits();
}

void QBScrollZoomEngine::setBoundsSize(QBInputSize size)
{
    if (size == boundsSize_) {
        return;
    }
    const QBInputPoint oldCenter = viewCenter();
    // The content point is taken before the bounds change, while offset_ and the old centre still
    // agree.
    const QBInputPoint centerContent = (offset_ + oldCenter) / zoom_;
    boundsSize_ = size;
    // Keep the same content point in the middle of the resized view.
    offset_ = centerContent * zoom_ - viewCenter();
    // updateLimits then clamps this re-centred offset to the new ranges.
    updateLimits();
}

void QBScrollZoomEngine::setPadding(double padding)
{
    if (padding == padding_) {
        return;
    }
    padding_ = padding;
    updateLimits();
}

void QBScrollZoomEngine::setMaximumZoom(double maximumZoom)
{
    if (maximumZoom == parameters_.maximumZoom) {
        return;
    }
    parameters_.maximumZoom = maximumZoom;
    updateLimits();
}

void QBScrollZoomEngine::updateLimits()
{
    haltMotion();
    const QBZoomLimits old = limits_;
    limits_ = QBZoomLimits::fitting(contentSize_, boundsSize_, padding_, parameters_.maximumZoom);
    const QBInputPoint centerContent = contentPointAtViewPoint(viewCenter());
    // Exact equality decides: a view at the old fitted zoom follows the new fitted zoom, while any
    // other zoom is only clamped.
    zoom_ = zoom_ == old.minimum ? limits_.minimum : limits_.clamp(zoom_);
    offset_ = clampOffset(centerContent * zoom_ - viewCenter(), zoom_);
    // Rebases the running gestures, so the next drag delta or pinch scale applies to the new
    // geometry without a jump.
    if (dragging_) {
        rawOffset_ = offset_;
    }
    if (zooming_) {
        zoomAtStart_ = zoom_;
        zoomAnchor_ = contentPointAtViewPoint(focalPoint_);
    }
    notify();
}

// ----- programmatic navigation -----

void QBScrollZoomEngine::fitToView()
{
    haltMotion();
    zoom_ = limits_.minimum;
    const QBInputPoint center{contentSize_.width / 2.0, contentSize_.height / 2.0};
    offset_ = clampOffset(center * zoom_ - viewCenter(), zoom_);
    notify();
}

void QBScrollZoomEngine::setZoomScale(double zoom, bool animated)
{
    // Zooms around the content point now at the view centre.
    zoomToScale(zoom, contentPointAtViewPoint(viewCenter()), animated);
}

void QBScrollZoomEngine::setContentOffset(QBInputPoint offset, bool animated)
{
    // Clamped without resistance, so an animated offset never ends outside the range.
    const QBInputPoint target = clampOffset(offset, zoom_);
    if (animated) {
        startAnimation(zoom_, target, AnimationKind::Programmatic);
        return;
    }
    haltMotion();
    offset_ = target;
    notify();
}

void QBScrollZoomEngine::zoomToScale(double zoom, QBInputPoint contentCenter, bool animated)
{
    const double target = limits_.clamp(zoom);
    const QBInputPoint offset = clampOffset(contentCenter * target - viewCenter(), target);
    if (animated) {
        startAnimation(target, offset, AnimationKind::Programmatic);
        return;
    }
    haltMotion();
    zoom_ = target;
    offset_ = offset;
    notify();
}

void QBScrollZoomEngine::zoomToRect(const QBInputRect& contentRect, bool animated)
{
    if (contentRect.isEmpty()) {
        return;
    }
    // The smaller ratio makes the whole rectangle fit; bounds 400×300 and a rectangle of 100×50
    // give min(4, 6) = 4, which zoomToScale then clamps.
    const double zoom =
        std::min(boundsSize_.width / contentRect.width, boundsSize_.height / contentRect.height);
    zoomToScale(zoom, contentRect.center(), animated);
}

void QBScrollZoomEngine::restore(double zoom, QBInputPoint offset)
{
    haltMotion();
    zoom_ = limits_.clamp(zoom);
    offset_ = clampOffset(offset, zoom_);
    notify();
}

void QBScrollZoomEngine::startAnimation(double zoom, QBInputPoint offset, AnimationKind kind)
{
    axisX_.stop();
    axisY_.stop();
    decelerating_ = false;
    animation_.reset();
    // With no bounds there is no rectangle to interpolate, so the target is applied directly and
    // the equality check below ends the call.
    if (boundsSize_.isEmpty()) {
        // Nothing to show yet: arrive at once.
        zoom_ = zoom;
        offset_ = offset;
    }
    // Already at the target, no animation is made, but a zoom bounce still reports completion so
    // the settle chain goes on.
    if (zoom == zoom_ && offset == offset_) {
        notify();
        if (kind == AnimationKind::ZoomBounce) {
            motionFinished();
        }
        return;
    }
    // The start is captured as the visible rectangle, which tick interpolates toward the target
    // rectangle.
    animation_ = Animation{visibleContentRect(), zoom, offset, 0.0, kind};
    notify();
}

void QBScrollZoomEngine::haltMotion()
{
    axisX_.stop();
    axisY_.stop();
    decelerating_ = false;
    animation_.reset();
}

// ----- dragging -----

void QBScrollZoomEngine::beginDrag()
{
    if (dragging_) {
        return;
    }
    // Catching the content mid-flight stops it where it is; the finger takes it from there.
    const bool wasZoomBouncing = isZoomBouncing();
    haltMotion();
    dragging_ = true;
    lastTranslation_ = {};
    // Unresisting the shown offset lets an overshoot caught mid-bounce continue under the finger
    // without a jump.
    rawOffset_ = unresistOffset(offset_, zoom_);
    // Restarting the bounce keeps the zoom coming back while dragTo ignores the finger.
    if (wasZoomBouncing && !limits_.contains(zoom_)) {
        // A zoom left outside its limits must still come back.
        const QBInputPoint center = contentPointAtViewPoint(viewCenter());
        const double target = limits_.clamp(zoom_);
        startAnimation(target, clampOffset(center * target - viewCenter(), target), AnimationKind::ZoomBounce);
    }
    notify();
}

void QBScrollZoomEngine::dragTo(QBInputPoint translation)
{
    if (!dragging_) {
        return;
    }
    // lastTranslation_ advances even when the movement is ignored, so a drag resumed after a pinch
    // moves only by new deltas.
    const QBInputPoint delta = translation - lastTranslation_;
    lastTranslation_ = translation;
    if (zooming_ || animation_) {
        return;  // the pinch (or the zoom springing back) owns the position for now
    }
    // Example: a finger moving 10 points right lowers the offset by 10.
    rawOffset_ -= delta;  // the content follows the finger: the offset moves the other way
    offset_ = resistOffset(rawOffset_, zoom_);
    notify();
}

void QBScrollZoomEngine::endDrag(QBInputPoint velocity)
{
    if (!dragging_) {
        return;
    }
    dragging_ = false;
    if (zooming_ || animation_) {
        notify();
        return;  // the end of the pinch or of the animation settles the position
    }
    // Negated because the offset moves opposite to the finger.
    settle(velocity * -1.0, viewCenter());
    notify();
}

// ----- zooming -----

void QBScrollZoomEngine::beginZoom(QBInputPoint focalPoint)
{
    if (zooming_) {
        return;
    }
    haltMotion();
    zooming_ = true;
    // A zoom caught while springing back beyond a limit continues from its stretched value.
    zoomAtStart_ = parameters_.bouncesZoom ? unresistZoom(zoom_) : zoom_;
    zoomAnchor_ = contentPointAtViewPoint(focalPoint);
    focalPoint_ = focalPoint;
    notify();
}

void QBScrollZoomEngine::updateZoom(double scale, QBInputPoint focalPoint)
{
    // The negated comparison also rejects NaN.
    if (!zooming_ || !(scale > 0.0)) {
        return;
    }
    const double zoom = resistZoom(zoomAtStart_ * scale);
    // The anchor's view position is anchor·zoom − offset, so this offset keeps the anchor exactly
    // under the focal point.
    offset_ = resistOffset(zoomAnchor_ * zoom - focalPoint, zoom);
    zoom_ = zoom;
    focalPoint_ = focalPoint;
    notify();
}

void QBScrollZoomEngine::endZoom()
{
    if (!zooming_) {
        return;
    }
    zooming_ = false;
    if (dragging_) {
        if (!limits_.contains(zoom_)) {
            // When the bounce finishes, motionFinished sees the drag and rebases rawOffset_.
            settle({}, focalPoint_);  // springs the zoom back; the drag resumes afterwards
        } else {
            rawOffset_ = unresistOffset(offset_, zoom_);
        }
        notify();
        return;
    }
    settle({}, focalPoint_);
    notify();
}

// ----- free motion -----

void QBScrollZoomEngine::settle(QBInputPoint offsetVelocity, QBInputPoint focalPoint)
{
    // Zoom is settled first; the bounce's completion calls settle again, which then starts the
    // axes from rest.
    if (!limits_.contains(zoom_)) {
        const double target = limits_.clamp(zoom_);
        const QBInputPoint anchor = contentPointAtViewPoint(focalPoint);
        // Anchoring at the focal point makes the spring-back zoom around where the fingers were.
        startAnimation(target, clampOffset(anchor * target - focalPoint, target), AnimationKind::ZoomBounce);
        return;
    }
    const AxisRange x = rangeX(zoom_);
    const AxisRange y = rangeY(zoom_);
    axisX_.start(offset_.x, offsetVelocity.x, x.lower, x.upper, boundsSize_.width, parameters_.bouncesHorizontally);
    axisY_.start(offset_.y, offsetVelocity.y, y.lower, y.upper, boundsSize_.height, parameters_.bouncesVertically);
    // An axis at rest inside its range stays Idle, so settling may start no motion at all.
    decelerating_ = axisX_.isActive() || axisY_.isActive();
    if (!decelerating_) {
        settleToMinimumIfWanted();
    }
}

void QBScrollZoomEngine::settleToMinimumIfWanted()
{
    // Springs back only when nothing else owns the position and the zoom is above the fitted one.
    if (!settlesToMinimumZoom_ || dragging_ || zooming_ || decelerating_ || animation_
        || zoom_ <= limits_.minimum) {
        return;
    }
    const QBInputPoint center = contentPointAtViewPoint(viewCenter());
    const double target = limits_.minimum;
    startAnimation(target, clampOffset(center * target - viewCenter(), target), AnimationKind::ZoomBounce);
}

void QBScrollZoomEngine::motionFinished()
{
    if (dragging_) {
        rawOffset_ = unresistOffset(offset_, zoom_);
        return;
    }
    if (!zooming_) {
        settle({}, viewCenter());
    }
}

void QBScrollZoomEngine::tick(double dt)
{
    // The negated comparison rejects zero, negative and NaN steps.
    if (!(dt > 0.0) || !isMoving()) {
        return;
    }
    if (animation_) {
        Animation& a = *animation_;
        a.elapsed += dt;
        // left is the fraction of the way still to go after the elapsed time.
        const double left = QBCriticalSpring::restingFraction(parameters_.zoomAnimationOmega, a.elapsed);
        if (left < kAnimationRestFraction) {
            zoom_ = a.toZoom;
            offset_ = a.toOffset;
            animation_.reset();
            notify();
            motionFinished();
            return;
        }
        // Interpolating the visible rectangle keeps every content point that both ends show at
        // the same view position (the focal point of a zoom bounce stays put).
        const QBInputRect to = rectFor(a.toZoom, a.toOffset);
        const double p = 1.0 - left;
        const QBInputRect r{a.from.x + (to.x - a.from.x) * p, a.from.y + (to.y - a.from.y) * p,
                            a.from.width + (to.width - a.from.width) * p,
                            a.from.height + (to.height - a.from.height) * p};
        // The zoom is recovered from the interpolated width, and the origin is scaled back into
        // offset space.
        zoom_ = boundsSize_.width / r.width;
        offset_ = r.origin() * zoom_;
        notify();
        return;
    }
    if (decelerating_) {
        axisX_.step(dt);
        axisY_.step(dt);
        offset_ = {axisX_.position(), axisY_.position()};
        // Once both axes rest, the engine may still spring the zoom back to the fitted value.
        if (!axisX_.isActive() && !axisY_.isActive()) {
            decelerating_ = false;
            notify();
            settleToMinimumIfWanted();
            return;
        }
        notify();
    }
}

void QBScrollZoomEngine::notify()
{
    if (changeHandler_) {
        changeHandler_();
    }
}
