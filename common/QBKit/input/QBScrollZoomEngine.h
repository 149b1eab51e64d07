#pragma once

#include "common/QBKit/input/QBInputGeometry.h"
#include "common/QBKit/input/QBScrollAxisMotion.h"
#include "common/QBKit/input/QBZoomLimits.h"

#include <functional>
#include <optional>

// Scroll-and-zoom physics for a view that shows a content of `contentSize` (content units)
// inside `boundsSize` (view points).
//
// Geometry follows the usual scroll-view model: the content, scaled by `zoomScale`, is laid out
// from (0, 0); `contentOffset` is the view's top-left corner in that scaled space, and
// `contentInset` lets the offset go negative so that a content smaller than the view sits in its
// middle (and so that `padding` is kept free around the picture). The visible content rectangle is
// (offset / zoom, bounds / zoom) in content units with a top-left origin.
//
// Gestures drive it through begin/update/end calls; free motion (momentum, bounces, animated
// zooms) advances only in tick(dt), so a frame clock or a virtual clock decides the pace.
class QBScrollZoomEngine {
public:
    struct Parameters {
        double maximumZoom = 20.0;
        QBScrollAxisMotion::Parameters axis;
        double zoomAnimationOmega = 16.0;      // spring of animated zooms; settles in about 0.5 s
        double zoomRubberBandRange = 0.6931;   // log-space limit of zoom overshoot (ln 2: at most ×2)
        bool bouncesHorizontally = true;
        bool bouncesVertically = true;
        bool bouncesZoom = true;
    };

    QBScrollZoomEngine();
    explicit QBScrollZoomEngine(Parameters parameters);

    // Geometry. A change recomputes the zoom limits; a view that sat at the fitted zoom stays
    // fitted, any other zoom is clamped, and the content is re-centred where it is smaller than
    // the view. Running motion stops.
    void setContentSize(QBInputSize size);
    void setBoundsSize(QBInputSize size);
    void setPadding(double padding);
    void setMaximumZoom(double maximumZoom);
    QBInputSize contentSize() const { return contentSize_; }
    QBInputSize boundsSize() const { return boundsSize_; }
    double padding() const { return padding_; }

    double minimumZoomScale() const { return limits_.minimum; }
    double maximumZoomScale() const { return limits_.maximum; }

    void setBouncesHorizontally(bool bounces) { parameters_.bouncesHorizontally = bounces; }
    void setBouncesVertically(bool bounces) { parameters_.bouncesVertically = bounces; }
    void setBouncesZoom(bool bounces) { parameters_.bouncesZoom = bounces; }
    // When set, a zoom above the fitted one springs back to it once no gesture or momentum is left.
    void setSettlesToMinimumZoom(bool settles) { settlesToMinimumZoom_ = settles; }
    bool settlesToMinimumZoom() const { return settlesToMinimumZoom_; }

    // Current state.
    double zoomScale() const { return zoom_; }
    QBInputPoint contentOffset() const { return offset_; }
    QBInputInsets contentInset() const { return insetFor(zoom_); }
    QBInputRect visibleContentRect() const { return rectFor(zoom_, offset_); }
    QBInputPoint contentPointAtViewPoint(QBInputPoint viewPoint) const;
    QBInputPoint viewPointForContentPoint(QBInputPoint contentPoint) const;

    bool isDragging() const { return dragging_; }
    bool isZooming() const { return zooming_; }
    bool isDecelerating() const { return decelerating_; }   // momentum or bounce after a drag
    bool isZoomBouncing() const;                             // springing back into the zoom limits
    bool isAnimating() const;                                // zoomTo…/setContentOffset animated
    bool isMoving() const { return decelerating_ || animation_.has_value(); }  // needs ticks

    // Programmatic navigation.
    void fitToView();  // fitted zoom, content centred
    void setZoomScale(double zoom, bool animated);  // around the middle of the view
    void setContentOffset(QBInputPoint offset, bool animated);
    // Zooms to `zoom` (clamped to the limits) with `contentCenter` in the middle of the view as far
    // as the content edges allow. The zoom lands exactly on the requested value.
    void zoomToScale(double zoom, QBInputPoint contentCenter, bool animated);
    // Shows `contentRect` as large as fits (within the zoom limits), centred.
    void zoomToRect(const QBInputRect& contentRect, bool animated);
    // Puts back a state saved from another view on the same content.
    void restore(double zoom, QBInputPoint offset);

    // Dragging: `translation` is the finger's movement since beginDrag (view points); `velocity`
    // the finger's velocity at release (points/s). Beyond the edges the content follows with
    // rubber-band resistance; at release it decelerates and bounces back into bounds.
    void beginDrag();
    void dragTo(QBInputPoint translation);
    void endDrag(QBInputPoint velocity);

    // Pinching: `scale` is relative to the zoom at beginZoom. The content point under the focal
    // point at beginZoom stays under the (moving) focal point. Beyond the zoom limits the zoom
    // meets rubber-band resistance and springs back at the end.
    void beginZoom(QBInputPoint focalPoint);
    void updateZoom(double scale, QBInputPoint focalPoint);
    void endZoom();

    // Advances free motion by `dt` seconds.
    void tick(double dt);

    // Called after every change of the visible rectangle or of the motion flags.
    void setChangeHandler(std::function<void()> handler) { changeHandler_ = std::move(handler); }

private:
    enum class AnimationKind { Programmatic, ZoomBounce };
    struct Animation {
        QBInputRect from;
        double toZoom;
        QBInputPoint toOffset;
        double elapsed;
        AnimationKind kind;
    };
    struct AxisRange {
        double lower;
        double upper;
    };

    QBInputInsets insetFor(double zoom) const;
    AxisRange rangeX(double zoom) const;
    AxisRange rangeY(double zoom) const;
    QBInputRect rectFor(double zoom, QBInputPoint offset) const;
    QBInputPoint clampOffset(QBInputPoint offset, double zoom) const;
    QBInputPoint resistOffset(QBInputPoint rawOffset, double zoom) const;
    QBInputPoint unresistOffset(QBInputPoint shownOffset, double zoom) const;
    double resistZoom(double requested) const;
    double unresistZoom(double shown) const;
    QBInputPoint viewCenter() const { return {boundsSize_.width / 2.0, boundsSize_.height / 2.0}; }

    void updateLimits();
    void haltMotion();
    void startAnimation(double zoom, QBInputPoint offset, AnimationKind kind);
    void settle(QBInputPoint offsetVelocity, QBInputPoint focalPoint);
    void settleToMinimumIfWanted();
    void motionFinished();
    void notify();

    Parameters parameters_;
    QBInputSize contentSize_;
    QBInputSize boundsSize_;
    double padding_ = 0.0;
    QBZoomLimits limits_;
    bool settlesToMinimumZoom_ = false;

    double zoom_ = 1.0;
    QBInputPoint offset_;

    bool dragging_ = false;
    QBInputPoint lastTranslation_;
    QBInputPoint rawOffset_;

    bool zooming_ = false;
    double zoomAtStart_ = 1.0;
    QBInputPoint zoomAnchor_;  // content point held under the focal point
    QBInputPoint focalPoint_;

    bool decelerating_ = false;
    QBScrollAxisMotion axisX_;
    QBScrollAxisMotion axisY_;
    std::optional<Animation> animation_;

    std::function<void()> changeHandler_;
};
