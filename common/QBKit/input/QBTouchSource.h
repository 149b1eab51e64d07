#pragma once

#include "common/QBKit/input/QBInputSink.h"

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <vector>

struct QBTimedPoint {
    QBInputPoint location;
    double timestamp = 0.0;
};

enum class QBPointerButton { Primary, Middle, Secondary };

// Turns raw platform input into touch events and indirect navigation events for one view.
//
// - Touch-screen sequences: one touch per sequence key (the platform's opaque sequence handle).
// - The primary mouse button is one finger. Compressed motion is expanded again: every point of
//   the motion history becomes a Moved event of its own, so no stroke point is lost.
// - The secondary or middle button stands in for two fingers side by side that move together
//   (a two-finger pan for mouse users).
// - Touchpad pinches and ctrl+wheel steps become Pinch events; touchpad and wheel scrolling
//   become Scroll events.
//
// All locations are view points (top-left origin); timestamps are seconds on one clock.
// The source keeps no global state: each view owns its own source.
class QBTouchSource {
public:
    explicit QBTouchSource(QBInputSink& sink);

    // Touch screen.
    void touchBegin(std::uintptr_t sequence, QBInputPoint location, double timestamp);
    void touchUpdate(std::uintptr_t sequence, QBInputPoint location, double timestamp,
                     std::span<const QBTimedPoint> history = {});
    void touchEnd(std::uintptr_t sequence, QBInputPoint location, double timestamp);
    void touchCancel(std::uintptr_t sequence, double timestamp);

    // Mouse. `history` holds the points the platform merged into this motion, oldest first.
    void pointerPress(QBPointerButton button, QBInputPoint location, double timestamp);
    void pointerMotion(QBInputPoint location, double timestamp, std::span<const QBTimedPoint> history = {});
    void pointerRelease(QBPointerButton button, QBInputPoint location, double timestamp);

    // Touchpad pinch: `scale` is relative to the distance at pinchBegin.
    void pinchBegin(QBInputPoint focalPoint, double timestamp);
    void pinchUpdate(double scale, QBInputPoint focalPoint, double timestamp);
    void pinchEnd(double timestamp);
    void pinchCancel(double timestamp);
    // One ctrl+wheel step: a complete pinch by `factor` around `focalPoint`.
    void zoomBy(double factor, QBInputPoint focalPoint, double timestamp);
    // Zoom factor for a ctrl+wheel rotation of `steps` clicks (negative = away from the user = zoom in).
    double zoomFactorForWheelSteps(double steps) const;

    // Touchpad scrolling: deltas in view points (positive y scrolls towards the bottom of the
    // content). A run of scrollBy calls forms one sequence, closed by scrollEnd.
    void scrollBy(QBInputPoint delta, QBInputPoint location, double timestamp);
    void scrollEnd(double timestamp);
    // Wheel clicks: each call is a complete scroll of `steps` × scrollStepDistance.
    void scrollSteps(QBInputPoint steps, QBInputPoint location, double timestamp);

    // The platform took the input away (grab broken, window unmapped): cancel every touch and
    // every open scroll or pinch sequence.
    void cancelAll(double timestamp);

    std::size_t activeTouchCount() const { return touches_.size(); }

    // Touch screens report each finger's update as an event of its own. Judged one at a time,
    // two fingers panning together would look as if their distance jittered by a whole step on
    // every frame (a pinch out of nothing). So updates of different fingers are gathered and sent
    // as one event: when flush() is called, when a finger already gathered moves again, or when
    // any other input arrives. Call flush() once the platform has delivered the events pending
    // at the moment (an idle callback or the frame clock's update phase); without it every update
    // still arrives, one event later. On by default.
    void setCoalescesTouchUpdates(bool coalesces);
    void flush();

    void setTwoFingerSpacing(double points) { twoFingerSpacing_ = points; }
    void setScrollStepDistance(double points) { scrollStepDistance_ = points; }
    void setWheelZoomFactor(double factorPerStep) { wheelZoomFactor_ = factorPerStep; }

    // Tap counting: a touch that begins within `maximumInterval` seconds and `maximumDistance`
    // points of the end of a tap (a touch that moved at most `maximumMovement`) continues the count.
    void setTapCounting(double maximumInterval, double maximumDistance, double maximumMovement);

private:
    enum class PointerRole { None, OneFinger, TwoFingers };
    struct Change {
        std::uint64_t identifier;
        QBInputPoint location;
        QBTouchPhase phase;
    };
    struct ActiveTouch {
        QBTouch touch;
        QBInputPoint startLocation;
    };

    std::uint64_t beginTouch(QBInputPoint location, double timestamp, std::vector<Change>& changes);
    void emit(const std::vector<Change>& changes, double timestamp);
    void endPointer(QBTouchPhase phase, QBInputPoint location, double timestamp);
    void movePointerTo(QBInputPoint location, double timestamp);
    void sendIndirect(QBIndirectKind kind, QBIndirectPhase phase, QBInputPoint location, QBInputPoint delta,
                      double scale, double timestamp);

    QBInputSink& sink_;
    std::uint64_t nextIdentifier_ = 1;
    std::vector<ActiveTouch> touches_;  // in order of arrival
    std::map<std::uintptr_t, std::uint64_t> sequences_;
    PointerRole pointerRole_ = PointerRole::None;
    QBPointerButton pointerButton_ = QBPointerButton::Primary;
    std::vector<std::uint64_t> pointerTouches_;
    QBInputPoint pointerLocation_;

    bool coalesces_ = true;
    std::vector<Change> pendingMoves_;
    double pendingTimestamp_ = 0.0;

    bool scrollOpen_ = false;
    QBInputPoint scrollLocation_;
    bool pinchOpen_ = false;
    QBInputPoint pinchFocal_;

    struct LastTap {
        double timestamp;
        QBInputPoint location;
        unsigned count;
    };
    std::optional<LastTap> lastTap_;
    double tapInterval_ = 0.35;
    double tapDistance_ = 45.0;
    double tapMovement_ = 10.0;

    double twoFingerSpacing_ = 40.0;
    double scrollStepDistance_ = 48.0;
    double wheelZoomFactor_ = 1.1;
};
