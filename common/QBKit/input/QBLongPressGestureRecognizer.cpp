/*
 * Drives the long press from the touch hooks plus time. touchesBegan records each finger's start
 * point. When the required count is reached, it either begins at once or sets deadline_, and
 * timeAdvanced begins the press once that deadline passes. Movement beyond allowableMovement_
 * before then fails it, and movement afterwards reports Changed. Lifting or cancelling ends an
 * active press or fails an undecided one.
 */
#include "common/QBKit/input/QBLongPressGestureRecognizer.h"

void QBLongPressGestureRecognizer::touchesBegan(const std::vector<QBTouch>& touches, const QBTouchEvent& event)
{
    for (const QBTouch& touch : touches) {
        startLocations_[touch.identifier] = touch.location;
    }
    if (state() != QBGestureState::Possible) {
        return;
    }
    // Too many fingers fail the press. Fewer than required just waits for more, with no deadline
    // set yet.
    if (numberOfTouches() > touchesRequired_) {
        setState(QBGestureState::Failed);
    } else if (numberOfTouches() == touchesRequired_ && minimumPressDuration_ <= 0) {
        setState(QBGestureState::Began);  // a press of no duration is the touch itself
    } else if (numberOfTouches() == touchesRequired_) {
        // For example, a second finger at t=2.0 with a 0.5 duration gives a deadline of 2.5.
        deadline_ = event.timestamp + minimumPressDuration_;  // the press counts from the last finger
    }
}

void QBLongPressGestureRecognizer::touchesMoved(const std::vector<QBTouch>& touches, const QBTouchEvent& event)
{
    if (isActive()) {
        setState(QBGestureState::Changed);
        return;
    }
    for (const QBTouch& touch : touches) {
        auto start = startLocations_.find(touch.identifier);
        // Only fingers recorded in startLocations_ are measured; with the default of 10, an
        // 11-point drift fails the press.
        if (start != startLocations_.end() && QBInputDistance(start->second, touch.location) > allowableMovement_) {
            deadline_.reset();
            setState(QBGestureState::Failed);
            return;
        }
    }
}

void QBLongPressGestureRecognizer::touchesEnded(const std::vector<QBTouch>& touches, const QBTouchEvent& event)
{
    deadline_.reset();
    setState(isActive() ? QBGestureState::Ended : QBGestureState::Failed);
}

void QBLongPressGestureRecognizer::touchesCancelled(const std::vector<QBTouch>& touches, const QBTouchEvent& event)
{
    deadline_.reset();
    setState(isActive() ? QBGestureState::Cancelled : QBGestureState::Failed);
}

void QBLongPressGestureRecognizer::timeAdvanced(double now)
{
    // The Possible check keeps a press that has already begun or failed from beginning again.
    if (deadline_ && now >= *deadline_ && state() == QBGestureState::Possible) {
        deadline_.reset();
        setState(QBGestureState::Began);
    }
}

void QBLongPressGestureRecognizer::didReset()
{
    startLocations_.clear();
    deadline_.reset();
}
