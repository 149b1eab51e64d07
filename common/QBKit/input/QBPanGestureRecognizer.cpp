/*
 * Implements the pan from two input paths that never mix: finger touches and indirect Scroll
 * events, told apart by scrolling_. For fingers, participants_ holds each panning finger's last
 * location. meanDisplacement() turns a batch of moves into one delta, and advanceBy() adds it to
 * movement_ until the hysteresis is crossed, then to translation_, with velocity taken from
 * tracker_. Scroll events begin the pan on their first Update with no hysteresis and invert the
 * delta. didReset() clears both paths.
 */
#include "common/QBKit/input/QBPanGestureRecognizer.h"

QBInputPoint QBPanGestureRecognizer::location() const
{
    // During a scroll, the pointer position is the location, since no fingers are involved.
    if (scrolling_) {
        return scrollLocation_;
    }
    // Before any finger has become a participant, the location falls back to the centroid of all
    // touches.
    if (participants_.empty()) {
        return centroid();
    }
    QBInputPoint sum;
    for (const auto& [identifier, point] : participants_) {
        sum += point;
    }
    return sum / static_cast<double>(participants_.size());
}

bool QBPanGestureRecognizer::hasEligibleTouchCount() const
{
    // With the defaults of 1 and the largest size_t, any nonzero count is eligible.
    return participants_.size() >= minimumTouches_ && participants_.size() <= maximumTouches_;
}

QBInputPoint QBPanGestureRecognizer::meanDisplacement(const std::vector<QBTouch>& touches)
{
    if (participants_.empty()) {
        return {};
    }
    QBInputPoint sum;
    // Divides by all participants, not only the ones that moved: with two fingers and one moving
    // 10 points, the pan moves 5.
    const double count = static_cast<double>(participants_.size());
    for (const QBTouch& touch : touches) {
        auto it = participants_.find(touch.identifier);
        if (it == participants_.end()) {
            continue;
        }
        sum += touch.location - it->second;
        // Storing the new location makes the next call measure from here, so each movement is
        // counted only once.
        it->second = touch.location;
    }
    return sum / count;
}

void QBPanGestureRecognizer::advanceBy(QBInputPoint delta, double timestamp)
{
    if (state() == QBGestureState::Possible) {
        movement_ += delta;
        // movement_ sums the mean movement since the last finger landed. Began needs its length to
        // reach hysteresis_, and translation then starts at zero without that movement.
        if (hasEligibleTouchCount() && movement_.length() >= hysteresis_) {
            translation_ = {};
            velocity_ = {};
            tracker_.reset();
            tracker_.addSample(timestamp, translation_);
            setState(QBGestureState::Began);
        }
        return;
    }
    if (isActive()) {
        translation_ += delta;
        tracker_.addSample(timestamp, translation_);
        velocity_ = tracker_.velocity(timestamp);
        setState(QBGestureState::Changed);
    }
}

void QBPanGestureRecognizer::touchesBegan(const std::vector<QBTouch>& touches, const QBTouchEvent& event)
{
    if (scrolling_) {
        return;
    }
    for (const QBTouch& touch : touches) {
        // Once panning, fingers beyond the maximum are ignored; before that they count, so that
        // too many fingers keep the pan from starting.
        if (!isActive() || participants_.size() < maximumTouches_) {
            participants_[touch.identifier] = touch.location;
        }
    }
    if (state() == QBGestureState::Possible) {
        // A new finger restarts the hysteresis count while the pan is undecided.
        movement_ = {};
    }
}

void QBPanGestureRecognizer::touchesMoved(const std::vector<QBTouch>& touches, const QBTouchEvent& event)
{
    if (scrolling_) {
        return;
    }
    advanceBy(meanDisplacement(touches), event.timestamp);
}

void QBPanGestureRecognizer::touchesEnded(const std::vector<QBTouch>& touches, const QBTouchEvent& event)
{
    if (scrolling_) {
        return;
    }
    // The lift position still moves the content.
    const QBInputPoint delta = meanDisplacement(touches);
    for (const QBTouch& touch : touches) {
        participants_.erase(touch.identifier);
    }
    if (isActive()) {
        translation_ += delta;
        tracker_.addSample(event.timestamp, translation_);
        // Falling below the minimum number of participants ends the pan; otherwise, a nonzero lift
        // delta reports Changed and the pan keeps running.
        if (participants_.size() < minimumTouches_) {
            velocity_ = tracker_.velocity(event.timestamp);
            setState(QBGestureState::Ended);
        } else if (delta != QBInputPoint{}) {
            velocity_ = tracker_.velocity(event.timestamp);
            setState(QBGestureState::Changed);
        }
        return;
    }
    if (state() == QBGestureState::Possible) {
        movement_ = {};
        // An undecided pan fails only once every finger is up; with fingers left, it waits with
        // its movement count restarted.
        if (numberOfTouches() == 0) {
            setState(QBGestureState::Failed);
        }
    }
}

void QBPanGestureRecognizer::touchesCancelled(const std::vector<QBTouch>& touches, const QBTouchEvent& event)
{
    if (scrolling_) {
        return;
    }
    for (const QBTouch& touch : touches) {
        participants_.erase(touch.identifier);
    }
    velocity_ = {};
    setState(isActive() ? QBGestureState::Cancelled : QBGestureState::Failed);
}

void QBPanGestureRecognizer::indirectInput(const QBIndirectEvent& event)
{
    // Scroll input is ignored while any finger is down, so touches and scrolling never feed the
    // same pan.
    if (event.kind != QBIndirectKind::Scroll || !acceptsScroll_ || numberOfTouches() > 0) {
        return;
    }
    switch (event.phase) {
    case QBIndirectPhase::Begin:
        // Begin only arms the scroll; the pan itself begins on the first Update.
        scrolling_ = true;
        scrollLocation_ = event.location;
        tracker_.reset();
        tracker_.addSample(event.timestamp, {});
        return;
    case QBIndirectPhase::Update: {
        // An Update without a preceding Begin starts the scroll itself.
        if (!scrolling_) {
            scrolling_ = true;
            tracker_.reset();
            tracker_.addSample(event.timestamp, {});
        }
        scrollLocation_ = event.location;
        // A scroll delta of (0, 30) becomes a translation step of (0, -30).
        const QBInputPoint fingerDelta = event.delta * -1.0;  // scrolling down = the finger moving up
        if (state() == QBGestureState::Possible) {
            translation_ = fingerDelta;
            tracker_.addSample(event.timestamp, translation_);
            velocity_ = {};
            setState(QBGestureState::Began);
        } else if (isActive()) {
            translation_ += fingerDelta;
            tracker_.addSample(event.timestamp, translation_);
            velocity_ = tracker_.velocity(event.timestamp);
            setState(QBGestureState::Changed);
        }
        return;
    }
    case QBIndirectPhase::End:
        if (isActive()) {
            tracker_.addSample(event.timestamp, translation_);
            velocity_ = tracker_.velocity(event.timestamp);
            setState(QBGestureState::Ended);
        } else {
            scrolling_ = false;  // an empty sequence: fingers may pan again
        }
        return;
    case QBIndirectPhase::Cancel:
        if (isActive()) {
            velocity_ = {};
            setState(QBGestureState::Cancelled);
        } else {
            scrolling_ = false;
        }
        return;
    }
}

void QBPanGestureRecognizer::didReset()
{
    participants_.clear();
    movement_ = {};
    translation_ = {};
    velocity_ = {};
    tracker_.reset();
    // After a scroll ends as Ended or Cancelled, scrolling_ stays set until this reset.
    scrolling_ = false;
}
