/*
 * Converts touch-screen sequences, mouse buttons, touchpad pinches and scroll input into touch and
 * indirect events on one sink. beginTouch assigns a fresh identifier and tap count. emit then
 * builds one event listing every active touch, with unchanged ones as Stationary. It retires
 * finished touches and updates the last-tap record before calling the sink. Touch-screen moves may
 * wait in pendingMoves_; every entry point that sends something else flushes them first, so the
 * sink sees input in arrival order. The pinchOpen_ and scrollOpen_ flags ensure Begin is sent only
 * when no sequence is open, and End or Cancel only when one is.
 */
#include "common/QBKit/input/QBTouchSource.h"

#include <algorithm>
#include <cmath>

QBTouchSource::QBTouchSource(QBInputSink& sink) : sink_(sink) {}

void QBTouchSource::setTapCounting(double maximumInterval, double maximumDistance, double maximumMovement)
{
    tapInterval_ = maximumInterval;
    tapDistance_ = maximumDistance;
    tapMovement_ = maximumMovement;
}

// The tap count continues when this touch starts within tapInterval_ seconds and tapDistance_
// points of the last tap-like end. With defaults, a touch 0.2 s and 30 points after a tap whose
// count was 1 gets tapCount 2. The Began change is only queued in `changes`; the caller must emit
// it.
std::uint64_t QBTouchSource::beginTouch(QBInputPoint location, double timestamp, std::vector<Change>& changes)
{
    unsigned tapCount = 1;
    if (lastTap_ && timestamp - lastTap_->timestamp <= tapInterval_
        && QBInputDistance(location, lastTap_->location) <= tapDistance_) {
        tapCount = lastTap_->count + 1;
    }
    const std::uint64_t identifier = nextIdentifier_++;
    QBTouch touch;
    touch.identifier = identifier;
    touch.location = location;
    touch.previousLocation = location;
    touch.phase = QBTouchPhase::Began;
    touch.tapCount = tapCount;
    touch.timestamp = timestamp;
    touches_.push_back({touch, location});
    changes.push_back({identifier, location, QBTouchPhase::Began});
    return identifier;
}

void QBTouchSource::emit(const std::vector<Change>& changes, double timestamp)
{
    if (changes.empty()) {
        return;
    }
    QBTouchEvent event;
    event.timestamp = timestamp;
    // Touches absent from `changes` are reported as Stationary, with previousLocation reset to
    // their current location. A Began change keeps previousLocation at the start point.
    for (ActiveTouch& active : touches_) {
        QBTouch& touch = active.touch;
        auto change = std::find_if(changes.begin(), changes.end(),
                                   [&](const Change& c) { return c.identifier == touch.identifier; });
        if (change == changes.end()) {
            touch.previousLocation = touch.location;
            touch.phase = QBTouchPhase::Stationary;
        } else {
            touch.previousLocation = change->phase == QBTouchPhase::Began ? change->location : touch.location;
            touch.location = change->location;
            touch.phase = change->phase;
            touch.timestamp = timestamp;
        }
        event.touches.push_back(touch);
    }

    // Forget finished touches before handing the event on, so a receiver that feeds input back
    // into this source sees a consistent state.
    for (const Change& change : changes) {
        // Only Ended and Cancelled changes retire a touch. An Ended touch that stayed within
        // tapMovement_ of its start becomes the last tap and carries its tapCount forward. A
        // cancelled or moved touch clears the record, so the next touch counts from 1.
        if (change.phase != QBTouchPhase::Ended && change.phase != QBTouchPhase::Cancelled) {
            continue;
        }
        auto it = std::find_if(touches_.begin(), touches_.end(),
                               [&](const ActiveTouch& a) { return a.touch.identifier == change.identifier; });
        if (it == touches_.end()) {
            continue;
        }
        const bool tapLike = change.phase == QBTouchPhase::Ended
                             && QBInputDistance(it->startLocation, change.location) <= tapMovement_;
        if (tapLike) {
            lastTap_ = LastTap{timestamp, change.location, it->touch.tapCount};
        } else {
            lastTap_.reset();
        }
        touches_.erase(it);
    }
    sink_.handleTouchEvent(event);
}

void QBTouchSource::touchBegin(std::uintptr_t sequence, QBInputPoint location, double timestamp)
{
    flush();
    // A repeated begin for a known sequence key is ignored, so one finger never gets two touches.
    if (sequences_.count(sequence) != 0) {
        return;
    }
    std::vector<Change> changes;
    sequences_[sequence] = beginTouch(location, timestamp, changes);
    emit(changes, timestamp);
}

// Replays the merged history oldest first, then the current point, each as a move of its own. A
// point equal to the finger's latest location is dropped, whether that location is still pending
// or already sent. Without coalescing, each point is emitted at once with its own timestamp. With
// coalescing, moves of different fingers share one batch stamped with the latest move's time.
void QBTouchSource::touchUpdate(std::uintptr_t sequence, QBInputPoint location, double timestamp,
                                std::span<const QBTimedPoint> history)
{
    auto it = sequences_.find(sequence);
    if (it == sequences_.end()) {
        return;
    }
    const std::uint64_t identifier = it->second;
    auto gathered = [&]() {
        return std::find_if(pendingMoves_.begin(), pendingMoves_.end(),
                            [&](const Change& c) { return c.identifier == identifier; });
    };
    auto lastLocation = [&]() {
        if (auto pending = gathered(); pending != pendingMoves_.end()) {
            return pending->location;
        }
        auto active = std::find_if(touches_.begin(), touches_.end(),
                                   [&](const ActiveTouch& a) { return a.touch.identifier == identifier; });
        return active->touch.location;
    };
    auto move = [&](QBInputPoint point, double time) {
        if (point == lastLocation()) {
            return;
        }
        if (!coalesces_) {
            emit({{identifier, point, QBTouchPhase::Moved}}, time);
            return;
        }
        // Fingers A and B each report once: both wait in one batch. When A moves again, the {A,B}
        // batch is emitted and A's new point starts the next batch, so no point is overwritten.
        if (gathered() != pendingMoves_.end()) {
            flush();  // this finger moves again: its previous point goes out first
        }
        pendingMoves_.push_back({identifier, point, QBTouchPhase::Moved});
        pendingTimestamp_ = time;
    };
    for (const QBTimedPoint& point : history) {
        move(point.location, point.timestamp);
    }
    move(location, timestamp);
}

void QBTouchSource::setCoalescesTouchUpdates(bool coalesces)
{
    // Gathered moves are sent before the mode changes, so they do not wait under the new setting.
    flush();
    coalesces_ = coalesces;
}

void QBTouchSource::flush()
{
    if (pendingMoves_.empty()) {
        return;
    }
    std::vector<Change> moves;
    // The batch is swapped out before emitting, so pendingMoves_ is already empty if the sink
    // feeds input back during the call.
    moves.swap(pendingMoves_);
    emit(moves, pendingTimestamp_);
}

void QBTouchSource::touchEnd(std::uintptr_t sequence, QBInputPoint location, double timestamp)
{
    flush();
    auto it = sequences_.find(sequence);
    if (it == sequences_.end()) {
        return;
    }
    const std::uint64_t identifier = it->second;
    sequences_.erase(it);
    // The platform's end location becomes the Ended location, which emit also uses for the
    // tap-movement check.
    emit({{identifier, location, QBTouchPhase::Ended}}, timestamp);
}

void QBTouchSource::touchCancel(std::uintptr_t sequence, double timestamp)
{
    flush();
    auto it = sequences_.find(sequence);
    if (it == sequences_.end()) {
        return;
    }
    const std::uint64_t identifier = it->second;
    sequences_.erase(it);
    auto active = std::find_if(touches_.begin(), touches_.end(),
                               [&](const ActiveTouch& a) { return a.touch.identifier == identifier; });
    // The platform gives no position on cancel, so the touch's last known location is reported.
    emit({{identifier, active->touch.location, QBTouchPhase::Cancelled}}, timestamp);
}

void QBTouchSource::pointerPress(QBPointerButton button, QBInputPoint location, double timestamp)
{
    flush();
    if (pointerRole_ != PointerRole::None) {
        return;  // one pointer gesture at a time; extra buttons are ignored until it ends
    }
    std::vector<Change> changes;
    pointerButton_ = button;
    pointerLocation_ = location;
    // Primary begins one touch at the pointer. Any other button begins two touches
    // twoFingerSpacing_ apart, centred horizontally on it: spacing 40 at (100,50) gives (80,50)
    // and (120,50). Both Began changes go out in one event.
    if (button == QBPointerButton::Primary) {
        pointerRole_ = PointerRole::OneFinger;
        pointerTouches_ = {beginTouch(location, timestamp, changes)};
    } else {
        pointerRole_ = PointerRole::TwoFingers;
        const QBInputPoint half{twoFingerSpacing_ / 2.0, 0.0};
        const std::uint64_t left = beginTouch(location - half, timestamp, changes);
        const std::uint64_t right = beginTouch(location + half, timestamp, changes);
        pointerTouches_ = {left, right};
    }
    emit(changes, timestamp);
}

void QBTouchSource::movePointerTo(QBInputPoint location, double timestamp)
{
    // Unchanged positions send nothing. In the two-finger role, both touches move by the same
    // offset in one event, so their spacing stays constant.
    if (location == pointerLocation_) {
        return;
    }
    std::vector<Change> changes;
    if (pointerRole_ == PointerRole::OneFinger) {
        changes.push_back({pointerTouches_[0], location, QBTouchPhase::Moved});
    } else {
        const QBInputPoint half{twoFingerSpacing_ / 2.0, 0.0};
        changes.push_back({pointerTouches_[0], location - half, QBTouchPhase::Moved});
        changes.push_back({pointerTouches_[1], location + half, QBTouchPhase::Moved});
    }
    pointerLocation_ = location;
    emit(changes, timestamp);
}

void QBTouchSource::pointerMotion(QBInputPoint location, double timestamp, std::span<const QBTimedPoint> history)
{
    flush();
    if (pointerRole_ == PointerRole::None) {
        return;  // hovering is not a touch
    }
    // Each merged history point becomes its own Moved event before the current point.
    for (const QBTimedPoint& point : history) {
        movePointerTo(point.location, point.timestamp);
    }
    movePointerTo(location, timestamp);
}

void QBTouchSource::endPointer(QBTouchPhase phase, QBInputPoint location, double timestamp)
{
    std::vector<Change> changes;
    if (pointerRole_ == PointerRole::OneFinger) {
        changes.push_back({pointerTouches_[0], location, phase});
    } else {
        const QBInputPoint half{twoFingerSpacing_ / 2.0, 0.0};
        changes.push_back({pointerTouches_[0], location - half, phase});
        changes.push_back({pointerTouches_[1], location + half, phase});
    }
    // The role is cleared before emitting, so a press arriving from within the sink's handler is
    // accepted.
    pointerRole_ = PointerRole::None;
    pointerTouches_.clear();
    emit(changes, timestamp);
}

void QBTouchSource::pointerRelease(QBPointerButton button, QBInputPoint location, double timestamp)
{
    flush();
    // Only the button that started the gesture ends it; releasing any other button does nothing.
    if (pointerRole_ == PointerRole::None || button != pointerButton_) {
        return;
    }
    // The release position is a stroke point too.
    movePointerTo(location, timestamp);
    endPointer(QBTouchPhase::Ended, location, timestamp);
}

void QBTouchSource::sendIndirect(QBIndirectKind kind, QBIndirectPhase phase, QBInputPoint location,
                                 QBInputPoint delta, double scale, double timestamp)
{
    // Pending touch moves go out first, so an indirect event never overtakes earlier touch input.
    flush();
    QBIndirectEvent event;
    event.kind = kind;
    event.phase = phase;
    event.timestamp = timestamp;
    event.location = location;
    event.delta = delta;
    event.scale = scale;
    sink_.handleIndirectEvent(event);
}

void QBTouchSource::pinchBegin(QBInputPoint focalPoint, double timestamp)
{
    if (pinchOpen_) {
        return;
    }
    pinchOpen_ = true;
    // The focal point is stored because End and Cancel get no position and report the last one.
    pinchFocal_ = focalPoint;
    sendIndirect(QBIndirectKind::Pinch, QBIndirectPhase::Begin, focalPoint, {}, 1.0, timestamp);
}

void QBTouchSource::pinchUpdate(double scale, QBInputPoint focalPoint, double timestamp)
{
    // An update without a prior begin opens the pinch first, so the sink always sees Begin before
    // Update.
    if (!pinchOpen_) {
        pinchBegin(focalPoint, timestamp);
    }
    pinchFocal_ = focalPoint;
    sendIndirect(QBIndirectKind::Pinch, QBIndirectPhase::Update, focalPoint, {}, scale, timestamp);
}

void QBTouchSource::pinchEnd(double timestamp)
{
    if (!pinchOpen_) {
        return;
    }
    pinchOpen_ = false;
    sendIndirect(QBIndirectKind::Pinch, QBIndirectPhase::End, pinchFocal_, {}, 1.0, timestamp);
}

void QBTouchSource::pinchCancel(double timestamp)
{
    if (!pinchOpen_) {
        return;
    }
    pinchOpen_ = false;
    sendIndirect(QBIndirectKind::Pinch, QBIndirectPhase::Cancel, pinchFocal_, {}, 1.0, timestamp);
}

void QBTouchSource::zoomBy(double factor, QBInputPoint focalPoint, double timestamp)
{
    // Ignored while a touchpad pinch is open, so the two cannot interleave. `!(factor > 0.0)` also
    // rejects zero, negatives and NaN. Otherwise sends Begin, Update with scale = factor, then
    // End.
    if (pinchOpen_ || !(factor > 0.0)) {
        return;
    }
    pinchBegin(focalPoint, timestamp);
    pinchUpdate(factor, focalPoint, timestamp);
    pinchEnd(timestamp);
}

double QBTouchSource::zoomFactorForWheelSteps(double steps) const
{
    // With factor 1.1, steps = -2 gives 1.21 (zoom in) and steps = 1 gives about 0.909.
    return std::pow(wheelZoomFactor_, -steps);
}

void QBTouchSource::scrollBy(QBInputPoint delta, QBInputPoint location, double timestamp)
{
    // Begin carries a zero delta; only the Update carries the movement.
    if (!scrollOpen_) {
        scrollOpen_ = true;
        sendIndirect(QBIndirectKind::Scroll, QBIndirectPhase::Begin, location, {}, 1.0, timestamp);
    }
    scrollLocation_ = location;
    sendIndirect(QBIndirectKind::Scroll, QBIndirectPhase::Update, location, delta, 1.0, timestamp);
}

void QBTouchSource::scrollEnd(double timestamp)
{
    if (!scrollOpen_) {
        return;
    }
    scrollOpen_ = false;
    sendIndirect(QBIndirectKind::Scroll, QBIndirectPhase::End, scrollLocation_, {}, 1.0, timestamp);
}

void QBTouchSource::scrollSteps(QBInputPoint steps, QBInputPoint location, double timestamp)
{
    // Steps (0,1) with the default 48 give delta (0,48). Inside an open touchpad scroll, the step
    // joins that sequence; otherwise it is sent as a complete Begin, Update, End.
    const QBInputPoint delta = steps * scrollStepDistance_;
    if (scrollOpen_) {
        scrollBy(delta, location, timestamp);
        return;
    }
    scrollBy(delta, location, timestamp);
    scrollEnd(timestamp);
}

void QBTouchSource::cancelAll(double timestamp)
{
    flush();
    // Sequence keys and the pointer role are forgotten first, so later touchEnd or pointerRelease
    // calls for these inputs are ignored. All remaining touches are cancelled in one event, then
    // any open scroll and pinch.
    sequences_.clear();
    pointerRole_ = PointerRole::None;
    pointerTouches_.clear();
    std::vector<Change> changes;
    for (const ActiveTouch& active : touches_) {
        changes.push_back({active.touch.identifier, active.touch.location, QBTouchPhase::Cancelled});
    }
    emit(changes, timestamp);
    if (scrollOpen_) {
        scrollOpen_ = false;
        sendIndirect(QBIndirectKind::Scroll, QBIndirectPhase::Cancel, scrollLocation_, {}, 1.0, timestamp);
    }
    pinchCancel(timestamp);
}
