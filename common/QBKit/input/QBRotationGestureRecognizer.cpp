/*
 * Tracks the first two touches as a pair and measures the angle of the line from the first finger
 * to the second. Each move unwraps the change of that angle into (-pi, pi] and adds it to turned_,
 * so a turn past half a circle keeps counting. The gesture stays Possible until the accumulated
 * turn reaches the hysteresis in either direction, then reports rotation relative to the turn at
 * that moment. Lifting one of the pair ends an active gesture and a cancel cancels it. A Possible
 * gesture fails on cancel or once no touches remain, and didReset clears the pair and every angle.
 */
#include "common/QBKit/input/QBRotationGestureRecognizer.h"

#include <cmath>
#include <numbers>

QBInputPoint QBRotationGestureRecognizer::location() const
{
    // Only the pair counts; with fewer than two tracked fingers this falls back to centroid().
    return fingers_.size() == 2 ? (fingers_[0].location + fingers_[1].location) / 2.0 : centroid();
}

double QBRotationGestureRecognizer::angle() const
{
    // Precondition: exactly two fingers, which every caller checks first. Because view y points
    // down, a growing angle means a clockwise turn.
    const QBInputPoint d = fingers_[1].location - fingers_[0].location;
    return std::atan2(d.y, d.x);
}

void QBRotationGestureRecognizer::touchesBegan(const std::vector<QBTouch>& touches, const QBTouchEvent&)
{
    for (const QBTouch& touch : touches) {
        // Touches beyond the second are ignored, so the pair stays fixed until one of its fingers
        // lifts.
        if (fingers_.size() < 2) {
            fingers_.push_back({touch.identifier, touch.location});
        }
    }
    // The baseline is taken when the second finger lands before recognition, so turned_ counts
    // from that moment.
    if (fingers_.size() == 2 && state() == QBGestureState::Possible) {
        lastAngle_ = angle();
        turned_ = 0.0;
    }
}

void QBRotationGestureRecognizer::follow()
{
    const double now = angle();
    double step = now - lastAngle_;
    // Example: lastAngle_ 3.1 and now -3.1 give a raw step of -6.2; adding 2pi yields about 0.083,
    // a small clockwise turn rather than almost a full turn back.
    while (step > std::numbers::pi) {
        step -= 2 * std::numbers::pi;
    }
    while (step <= -std::numbers::pi) {
        step += 2 * std::numbers::pi;
    }
    turned_ += step;
    lastAngle_ = now;
}

void QBRotationGestureRecognizer::touchesMoved(const std::vector<QBTouch>& touches, const QBTouchEvent&)
{
    for (const QBTouch& touch : touches) {
        for (Finger& finger : fingers_) {
            if (finger.identifier == touch.identifier) {
                finger.location = touch.location;
            }
        }
    }
    // With one finger left the position is still updated, but no angle can be measured.
    if (fingers_.size() != 2) {
        return;
    }
    follow();
    if (state() == QBGestureState::Possible) {
        if (std::abs(turned_) >= hysteresis_) {
            // Subtracting this later makes rotation 0 at Began: a gesture that began at 0.09 and
            // has turned 0.5 reports 0.41.
            turnedAtBegin_ = turned_;
            rotation_ = 0.0;
            setState(QBGestureState::Began);
        }
    } else if (isActive()) {
        rotation_ = turned_ - turnedAtBegin_;
        setState(QBGestureState::Changed);
    }
}

void QBRotationGestureRecognizer::release(const std::vector<QBTouch>& lifted, bool cancelled)
{
    const auto before = fingers_.size();
    for (const QBTouch& touch : lifted) {
        std::erase_if(fingers_, [&](const Finger& f) { return f.identifier == touch.identifier; });
    }
    if (isActive()) {
        if (cancelled) {
            setState(QBGestureState::Cancelled);
        } else if (fingers_.size() != before) {
            setState(QBGestureState::Ended);
        }
    } else if (state() == QBGestureState::Possible && (cancelled || numberOfTouches() == 0)) {
        setState(QBGestureState::Failed);
    }
}

void QBRotationGestureRecognizer::touchesEnded(const std::vector<QBTouch>& touches, const QBTouchEvent&)
{
    release(touches, false);
}

void QBRotationGestureRecognizer::touchesCancelled(const std::vector<QBTouch>& touches, const QBTouchEvent&)
{
    release(touches, true);
}

void QBRotationGestureRecognizer::didReset()
{
    fingers_.clear();
    lastAngle_ = turned_ = turnedAtBegin_ = rotation_ = 0.0;
}
