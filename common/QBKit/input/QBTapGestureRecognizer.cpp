/*
 * Recognizes a discrete tap gesture by recording where each finger of the current tap went down,
 * and fails it on too many fingers, too much movement, a cancel or a missed deadline. touchesBegan
 * opens a tap and arms a deadline of maximumTapDuration_. touchesEnded closes the tap once the
 * last finger lifts, then either ends the gesture after tapsRequired_ taps or re-arms the deadline
 * with maximumInterval_. timeAdvanced enforces the deadline, and didReset clears all per-attempt
 * state.
 */
#include "common/QBKit/input/QBTapGestureRecognizer.h"

QBTapGestureRecognizer::QBTapGestureRecognizer(unsigned numberOfTapsRequired, unsigned numberOfTouchesRequired)
    : tapsRequired_(numberOfTapsRequired), touchesRequired_(numberOfTouchesRequired)
{
}

void QBTapGestureRecognizer::touchesBegan(const std::vector<QBTouch>& touches, const QBTouchEvent& event)
{
    // Checked before inserting: an empty map means no finger of the current tap is down, so these
    // touches start a new tap instead of joining one.
    const bool newTap = startLocations_.empty();
    for (const QBTouch& touch : touches) {
        startLocations_[touch.identifier] = touch.location;
    }
    touchesInThisTap_ += static_cast<unsigned>(touches.size());
    // touchesInThisTap_ also counts fingers that already lifted within this tap. With two
    // required, a finger added after one of the two lifted still fails the gesture.
    if (numberOfTouches() > touchesRequired_ || touchesInThisTap_ > touchesRequired_) {
        setState(QBGestureState::Failed);
        return;
    }
    if (newTap) {
        const QBInputPoint here = centroid();
        // Later taps are measured against the first tap's location, not the previous tap's.
        if (firstTapLocation_ && QBInputDistance(here, *firstTapLocation_) > maximumDistance_) {
            setState(QBGestureState::Failed);
            return;
        }
        deadline_ = event.timestamp + maximumTapDuration_;
    }
}

void QBTapGestureRecognizer::touchesMoved(const std::vector<QBTouch>& touches, const QBTouchEvent& event)
{
    for (const QBTouch& touch : touches) {
        auto start = startLocations_.find(touch.identifier);
        if (start != startLocations_.end() && QBInputDistance(start->second, touch.location) > maximumMovement_) {
            setState(QBGestureState::Failed);
            return;
        }
    }
}

void QBTapGestureRecognizer::touchesEnded(const std::vector<QBTouch>& touches, const QBTouchEvent& event)
{
    for (const QBTouch& touch : touches) {
        auto start = startLocations_.find(touch.identifier);
        if (start != startLocations_.end() && QBInputDistance(start->second, touch.location) > maximumMovement_) {
            setState(QBGestureState::Failed);
            return;
        }
    }
    if (numberOfTouches() > 0) {
        return;  // the tap ends when its last finger lifts
    }
    if (touchesInThisTap_ != touchesRequired_) {
        setState(QBGestureState::Failed);
        return;
    }
    QBInputPoint sum;
    for (const auto& [identifier, location] : startLocations_) {
        sum += location;
    }
    // The tap location is the mean of the fingers' start points. For example, starts (0,0) and
    // (20,10) give (10,5).
    tapLocation_ = sum / static_cast<double>(startLocations_.size());
    if (!firstTapLocation_) {
        firstTapLocation_ = tapLocation_;
    }
    startLocations_.clear();
    touchesInThisTap_ = 0;
    ++tapsCompleted_;
    if (tapsCompleted_ >= tapsRequired_) {
        deadline_.reset();
        setState(QBGestureState::Ended);
    } else {
        deadline_ = event.timestamp + maximumInterval_;
    }
}

void QBTapGestureRecognizer::touchesCancelled(const std::vector<QBTouch>& touches, const QBTouchEvent& event)
{
    setState(QBGestureState::Failed);
}

void QBTapGestureRecognizer::timeAdvanced(double now)
{
    if (deadline_ && now >= *deadline_) {
        deadline_.reset();
        setState(QBGestureState::Failed);
    }
}

void QBTapGestureRecognizer::didReset()
{
    tapsCompleted_ = 0;
    touchesInThisTap_ = 0;
    startLocations_.clear();
    firstTapLocation_.reset();
    deadline_.reset();
}
