/*
 * Implements the pinch from either the first two fingers down or indirect Pinch events, which are
 * marked by indirect_. For fingers, fingers_ holds at most two tracked touches, and startDistance_
 * is their spacing when the pair formed. The pinch begins once that spacing has changed by
 * hysteresis_; after that, scale_ is the current spacing over baseDistance_, the spacing at Began.
 * Indirect input takes its scale directly from the event. In both cases, velocity is the rate of
 * change of scale, tracked as the x component of tracker_ samples.
 */
#include "common/QBKit/input/QBPinchGestureRecognizer.h"

#include <algorithm>
#include <cmath>

QBInputPoint QBPinchGestureRecognizer::location() const
{
    if (indirect_) {
        return focalPoint_;
    }
    // Midpoint of the two pinching fingers; with fewer fingers, the centroid of all touches.
    if (fingers_.size() == 2) {
        return (fingers_[0].location + fingers_[1].location) / 2.0;
    }
    return centroid();
}

double QBPinchGestureRecognizer::distance() const
{
    // Requires two tracked fingers; every caller checks fingers_.size() == 2 before calling.
    return QBInputDistance(fingers_[0].location, fingers_[1].location);
}

void QBPinchGestureRecognizer::touchesBegan(const std::vector<QBTouch>& touches, const QBTouchEvent& event)
{
    if (indirect_) {
        return;
    }
    for (const QBTouch& touch : touches) {
        // Only the first two fingers form the pair; further touches are not tracked here.
        if (fingers_.size() < 2) {
            fingers_.push_back({touch.identifier, touch.location});
        }
    }
    // The start spacing is taken only while undecided, so a finger landing mid-pinch changes
    // nothing.
    if (fingers_.size() == 2 && state() == QBGestureState::Possible) {
        startDistance_ = distance();
    }
}

void QBPinchGestureRecognizer::touchesMoved(const std::vector<QBTouch>& touches, const QBTouchEvent& event)
{
    if (indirect_) {
        return;
    }
    for (const QBTouch& touch : touches) {
        for (Finger& finger : fingers_) {
            if (finger.identifier == touch.identifier) {
                finger.location = touch.location;
            }
        }
    }
    if (fingers_.size() != 2) {
        return;
    }
    const double d = distance();
    if (state() == QBGestureState::Possible) {
        // With a start spacing of 100 and a hysteresis of 10, a spacing of 112 begins the pinch
        // with scale 1 and baseDistance_ 112.
        if (std::abs(d - startDistance_) >= hysteresis_) {
            // Clamped to at least 1, so the later division is never by zero.
            baseDistance_ = std::max(d, 1.0);
            scale_ = 1.0;
            velocity_ = 0.0;
            tracker_.reset();
            tracker_.addSample(event.timestamp, {1.0, 0.0});
            setState(QBGestureState::Began);
        }
        return;
    }
    if (isActive()) {
        // Continuing the example, a spacing of 224 gives a scale of 2.
        scale_ = d / baseDistance_;
        tracker_.addSample(event.timestamp, {scale_, 0.0});
        velocity_ = tracker_.velocity(event.timestamp).x;
        setState(QBGestureState::Changed);
    }
}

void QBPinchGestureRecognizer::releaseFingers(const std::vector<QBTouch>& lifted, bool cancelled, double timestamp)
{
    bool lostPinchingFinger = false;
    for (const QBTouch& touch : lifted) {
        const auto before = fingers_.size();
        std::erase_if(fingers_, [&](const Finger& f) { return f.identifier == touch.identifier; });
        // Records whether any lifted touch was one of the pair.
        lostPinchingFinger = lostPinchingFinger || fingers_.size() != before;
    }
    if (isActive()) {
        if (cancelled) {
            setState(QBGestureState::Cancelled);
        } else if (lostPinchingFinger) {
            velocity_ = tracker_.velocity(timestamp).x;
            setState(QBGestureState::Ended);
        }
        return;
    }
    if (state() != QBGestureState::Possible) {
        return;
    }
    // An undecided pinch fails on cancellation, or once no finger remains.
    if (cancelled || numberOfTouches() == 0) {
        setState(QBGestureState::Failed);
        return;
    }
    // Still undecided: pinch with whichever fingers remain.
    fingers_.clear();
    // touches() already excludes the lifted touches, because receive() erases them before calling
    // the hooks.
    for (const auto& [identifier, touch] : touches()) {
        if (fingers_.size() < 2) {
            fingers_.push_back({identifier, touch.location});
        }
    }
    if (fingers_.size() == 2) {
        startDistance_ = distance();
    }
}

void QBPinchGestureRecognizer::touchesEnded(const std::vector<QBTouch>& touches, const QBTouchEvent& event)
{
    if (!indirect_) {
        releaseFingers(touches, false, event.timestamp);
    }
}

void QBPinchGestureRecognizer::touchesCancelled(const std::vector<QBTouch>& touches, const QBTouchEvent& event)
{
    if (!indirect_) {
        releaseFingers(touches, true, event.timestamp);
    }
}

void QBPinchGestureRecognizer::beginIndirect(const QBIndirectEvent& event)
{
    indirect_ = true;
    focalPoint_ = event.location;
    scale_ = 1.0;
    velocity_ = 0.0;
    tracker_.reset();
    tracker_.addSample(event.timestamp, {1.0, 0.0});
    setState(QBGestureState::Began);
}

void QBPinchGestureRecognizer::indirectInput(const QBIndirectEvent& event)
{
    // Only Pinch events are taken, and only while no finger is down.
    if (event.kind != QBIndirectKind::Pinch || !acceptsPinchInput_ || numberOfTouches() > 0) {
        return;
    }
    switch (event.phase) {
    case QBIndirectPhase::Begin:
        if (state() == QBGestureState::Possible) {
            beginIndirect(event);
        }
        return;
    case QBIndirectPhase::Update:
        // An Update without a preceding Begin starts the pinch as well, then applies its scale at
        // once.
        if (state() == QBGestureState::Possible) {
            beginIndirect(event);
        }
        if (isActive() && indirect_) {
            focalPoint_ = event.location;
            // The event's scale counts from Begin, so it replaces scale_ instead of multiplying
            // it.
            scale_ = event.scale;
            tracker_.addSample(event.timestamp, {scale_, 0.0});
            velocity_ = tracker_.velocity(event.timestamp).x;
            setState(QBGestureState::Changed);
        }
        return;
    case QBIndirectPhase::End:
        if (isActive() && indirect_) {
            // No velocity sample is taken on End; the velocity from the last Update stands.
            setState(QBGestureState::Ended);
        }
        return;
    case QBIndirectPhase::Cancel:
        if (isActive() && indirect_) {
            setState(QBGestureState::Cancelled);
        }
        return;
    }
}

void QBPinchGestureRecognizer::didReset()
{
    fingers_.clear();
    startDistance_ = 0.0;
    baseDistance_ = 1.0;
    scale_ = 1.0;
    velocity_ = 0.0;
    tracker_.reset();
    // Clearing indirect_ lets the next gesture use fingers again.
    indirect_ = false;
}
