/*
 * Implements the base recogniser's bookkeeping: its relations to other recognisers, the touches of
 * the current sequence, and the state machine that runs actions. Input enters through receive(),
 * which sorts a touch event's touches by phase, updates touches_ and seenTouches_, and then calls
 * the subclass hooks in the order began, moved, ended, cancelled. Subclasses answer through
 * setState(). With an arbiter attached, the request goes to the arbiter; otherwise applyState()
 * takes effect at once. reset() returns the recogniser to Possible and lets the subclass clear its
 * own state through didReset().
 */
#include "common/QBKit/input/QBGestureRecognizer.h"

#include "common/QBKit/input/QBGestureArbiter.h"

#include <algorithm>

const char* QBGestureStateName(QBGestureState state)
{
    switch (state) {
    case QBGestureState::Possible: return "Possible";
    case QBGestureState::Began: return "Began";
    case QBGestureState::Changed: return "Changed";
    case QBGestureState::Ended: return "Ended";
    case QBGestureState::Cancelled: return "Cancelled";
    case QBGestureState::Failed: return "Failed";
    }
    // Reached only for a value outside the enumerators, such as one produced by a cast.
    return "?";
}

QBGestureRecognizer::QBGestureRecognizer() = default;

QBGestureRecognizer::~QBGestureRecognizer() = default;

void QBGestureRecognizer::setEnabled(bool enabled)
{
    // Setting the same value again does nothing, so a repeated disable does not cancel or reset
    // twice.
    if (enabled == enabled_) {
        return;
    }
    enabled_ = enabled;
    // Enabling needs no further work; only disabling has to end the current gesture.
    if (enabled) {
        return;
    }
    if (arbiter_ != nullptr) {
        // With an arbiter, the arbiter handles the disabled recogniser in place of the local
        // cancel-and-reset below.
        arbiter_->recognizerDisabled(*this);
    } else {
        // Without an arbiter, an active gesture first gets its Cancelled actions run, then reset()
        // drops its touches and returns it to Possible.
        if (isActive()) {
            applyState(QBGestureState::Cancelled);
        }
        reset();
    }
}

void QBGestureRecognizer::requireToFail(QBGestureRecognizer& other)
{
    // A recogniser cannot depend on itself, and duplicates are ignored, so each other recogniser
    // appears at most once in requiredToFail_. The relation is one-sided.
    if (&other != this && !requiresToFail(other)) {
        requiredToFail_.push_back(&other);
    }
}

bool QBGestureRecognizer::requiresToFail(const QBGestureRecognizer& other) const
{
    return std::find(requiredToFail_.begin(), requiredToFail_.end(), &other) != requiredToFail_.end();
}

void QBGestureRecognizer::allowSimultaneousRecognition(QBGestureRecognizer& other)
{
    // Checking this side alone is enough because this method adds to both lists together.
    if (&other == this || canRecognizeSimultaneouslyWith(other)) {
        return;
    }
    simultaneous_.push_back(&other);
    other.simultaneous_.push_back(this);
}

bool QBGestureRecognizer::canRecognizeSimultaneouslyWith(const QBGestureRecognizer& other) const
{
    return std::find(simultaneous_.begin(), simultaneous_.end(), &other) != simultaneous_.end();
}

void QBGestureRecognizer::forget(const QBGestureRecognizer& other)
{
    // Removes other from this recogniser's two lists only; other's own lists are left unchanged.
    std::erase(requiredToFail_, &other);
    std::erase(simultaneous_, &other);
}

QBInputPoint QBGestureRecognizer::centroid() const
{
    // With no touches, the origin is returned instead of dividing by zero.
    if (touches_.empty()) {
        return {};
    }
    QBInputPoint sum;
    for (const auto& [identifier, touch] : touches_) {
        sum += touch.location;
    }
    // Touches at (0,0) and (10,20) sum to (10,20), which gives a centroid of (5,10).
    return sum / static_cast<double>(touches_.size());
}

QBInputPoint QBGestureRecognizer::location() const
{
    return centroid();
}

void QBGestureRecognizer::setState(QBGestureState state)
{
    if (arbiter_ != nullptr) {
        arbiter_->requestTransition(*this, state);
    } else {
        applyState(state);
    }
}

void QBGestureRecognizer::applyState(QBGestureState state)
{
    // Takes effect immediately and clears any pending transition. Possible and Failed run no
    // actions; Began, Changed, Ended and Cancelled run them.
    state_ = state;
    pending_.reset();
    if (state != QBGestureState::Failed && state != QBGestureState::Possible) {
        runActions();
    }
}

void QBGestureRecognizer::runActions()
{
    // Copy: an action may add actions.
    const std::vector<Action> actions = actions_;
    for (const Action& action : actions) {
        action(*this);
    }
}

void QBGestureRecognizer::reset()
{
    // Also clears seenTouches_, so the next sequence starts with an empty touch history.
    state_ = QBGestureState::Possible;
    pending_.reset();
    touches_.clear();
    seenTouches_.clear();
    didReset();
}

void QBGestureRecognizer::receive(const QBTouchEvent& event)
{
    // Touches are grouped by phase first, so each subclass hook is called at most once per event,
    // with all touches of its phase.
    std::vector<QBTouch> began;
    std::vector<QBTouch> moved;
    std::vector<QBTouch> ended;
    std::vector<QBTouch> cancelled;
    for (const QBTouch& touch : event.touches) {
        if (touch.phase == QBTouchPhase::Began) {
            // A Began touch is stored even if its identifier is already known, overwriting the
            // earlier state.
            touches_[touch.identifier] = touch;
            seenTouches_.insert(touch.identifier);
            began.push_back(touch);
            continue;
        }
        auto known = touches_.find(touch.identifier);
        if (known == touches_.end()) {
            continue;  // began before this recogniser was listening
        }
        switch (touch.phase) {
        case QBTouchPhase::Moved:
            known->second = touch;
            moved.push_back(touch);
            break;
        // Stationary touches refresh the stored location but reach no hook.
        case QBTouchPhase::Stationary:
            known->second = touch;
            break;
        case QBTouchPhase::Ended:
            // Lifted touches leave touches_ before the hooks run, so numberOfTouches() inside
            // touchesEnded already excludes them; seenTouches_ keeps them.
            touches_.erase(known);
            ended.push_back(touch);
            break;
        case QBTouchPhase::Cancelled:
            touches_.erase(known);
            cancelled.push_back(touch);
            break;
        // Already handled before the switch; listed only so the switch covers every phase.
        case QBTouchPhase::Began:
            break;
        }
    }
    // A hook may end the gesture; later groups then no longer concern it.
    auto listening = [this]() {
        // Without an arbiter, every group is delivered. With one, delivery stops once the
        // recogniser is disabled, has a pending transition, or is in Ended, Cancelled or Failed.
        return arbiter_ == nullptr
               || (enabled_ && !pending_ && state_ != QBGestureState::Ended && state_ != QBGestureState::Cancelled
                   && state_ != QBGestureState::Failed);
    };
    // listening() is evaluated again before each group. If a hook leaves the recogniser terminal
    // or pending, the remaining groups of the same event are skipped.
    if (!began.empty() && listening()) {
        touchesBegan(began, event);
    }
    if (!moved.empty() && listening()) {
        touchesMoved(moved, event);
    }
    if (!ended.empty() && listening()) {
        touchesEnded(ended, event);
    }
    if (!cancelled.empty() && listening()) {
        touchesCancelled(cancelled, event);
    }
}
