/*
 * Carries out the arbitration and touch delivery described in the header. For each touch event it
 * advances time, updates activeTouches_ and routes_, and feeds the event to every listening
 * recogniser. It then routes the remaining touches towards the delegate, marks lifted touches
 * finished, flushes held deliveries once decided, prunes finished routes and resets terminal
 * recognisers when idle. State changes enter through requestTransition and recognizerDisabled.
 * tryRecognize, fail and resolvePending settle who wins, and a winner that cancels touches takes
 * them through claimTouches. Loops that call into recognisers walk a snapshot() copy, so the list
 * may change while they run.
 */
#include "common/QBKit/input/QBGestureArbiter.h"

#include <algorithm>

namespace {
bool isTerminal(QBGestureState state)
{
    // Began and Changed count as active and Possible counts as undecided. Only these three states
    // are final.
    return state == QBGestureState::Ended || state == QBGestureState::Cancelled || state == QBGestureState::Failed;
}
}  // namespace

QBGestureArbiter::QBGestureArbiter() = default;

QBGestureArbiter::~QBGestureArbiter()
{
    // Recognisers are shared and may outlive the arbiter, so their back-pointers are cleared.
    for (const auto& recognizer : recognizers_) {
        recognizer->arbiter_ = nullptr;
    }
}

void QBGestureArbiter::addRecognizer(std::shared_ptr<QBGestureRecognizer> recognizer)
{
    // A null recogniser, or one already added here, is ignored, so no recogniser is listed twice.
    if (!recognizer || recognizer->arbiter_ == this) {
        return;
    }
    if (recognizer->arbiter_ != nullptr) {
        // A recogniser belongs to at most one arbiter. Moving it here first removes it from the
        // old one, which cancels it there if it is active.
        recognizer->arbiter_->removeRecognizer(*recognizer);
    }
    recognizer->arbiter_ = this;
    recognizers_.push_back(std::move(recognizer));
}

void QBGestureArbiter::removeRecognizer(QBGestureRecognizer& recognizer)
{
    auto it = std::find_if(recognizers_.begin(), recognizers_.end(),
                           [&](const auto& r) { return r.get() == &recognizer; });
    if (it == recognizers_.end()) {
        return;
    }
    // Erasing may drop the last owner, and the recogniser is still used below.
    const std::shared_ptr<QBGestureRecognizer> keepAlive = *it;
    recognizers_.erase(it);
    if (recognizer.isActive()) {
        recognizer.applyState(QBGestureState::Cancelled);
    }
    recognizer.reset();
    recognizer.arbiter_ = nullptr;
    // The removed recogniser and each remaining one drop their references to each other, in both
    // directions. The resolvePending that follows lets those that were waiting on it go ahead.
    for (const auto& other : recognizers_) {
        other->forget(recognizer);
        recognizer.forget(*other);
    }
    resolvePending();
}

// ----- arbitration -----

bool QBGestureArbiter::listens(const QBGestureRecognizer& r) const
{
    // A recogniser that is disabled, has a queued request or is terminal gets no input.
    return r.enabled_ && !r.pending_ && !isTerminal(r.state_);
}

bool QBGestureArbiter::waitsForFailure(const QBGestureRecognizer& r) const
{
    // Only required recognisers that are enabled and still Possible keep this one waiting. A
    // disabled one counts as out of the way.
    return std::any_of(r.requiredToFail_.begin(), r.requiredToFail_.end(), [](const QBGestureRecognizer* other) {
        return other->enabled_ && other->state_ == QBGestureState::Possible;
    });
}

void QBGestureArbiter::requestTransition(QBGestureRecognizer& r, QBGestureState state)
{
    switch (state) {
    case QBGestureState::Began:
    case QBGestureState::Ended:
        // Began and Ended from Possible start recognition. A recogniser that already has a queued
        // request ignores further ones, except that Ended after a queued Began fails it.
        if (r.state_ == QBGestureState::Possible) {
            if (r.pending_) {
                // A continuous gesture that ends before it was allowed to begin never happened.
                if (state == QBGestureState::Ended && *r.pending_ == QBGestureState::Began) {
                    fail(r);
                }
                return;
            }
            tryRecognize(r, state);
        } else if (state == QBGestureState::Ended && r.isActive()) {
            // Ended on an active recogniser only finishes it.
            r.applyState(QBGestureState::Ended);
        }
        return;
    case QBGestureState::Changed:
        // Changed is ignored unless the recogniser is active.
        if (r.isActive()) {
            r.applyState(QBGestureState::Changed);
        }
        return;
    case QBGestureState::Cancelled:
        if (r.isActive()) {
            r.applyState(QBGestureState::Cancelled);
        } else if (r.state_ == QBGestureState::Possible) {
            // A cancel before the recogniser began counts as a failure.
            fail(r);
        }
        return;
    case QBGestureState::Failed:
        if (r.state_ == QBGestureState::Possible) {
            fail(r);
        }
        return;
    case QBGestureState::Possible:
        return;
    }
}

void QBGestureArbiter::tryRecognize(QBGestureRecognizer& r, QBGestureState state)
{
    if (!r.enabled_) {
        return;
    }
    // One of the recognisers it waits for has already won.
    const bool beaten = std::any_of(r.requiredToFail_.begin(), r.requiredToFail_.end(), [](const auto* other) {
        return other->enabled_ && other->state_ != QBGestureState::Possible && other->state_ != QBGestureState::Failed;
    });
    // Cancelled and Ended also count as winning here. A required recogniser that has ended still
    // beats this one until the reset.
    if (beaten) {
        fail(r);
        return;
    }
    // The requested state is queued in pending_, and resolvePending retries it once every required
    // recogniser has failed.
    if (waitsForFailure(r)) {
        r.pending_ = state;
        return;
    }
    // Only this recogniser's canRecognizeSimultaneouslyWith is asked about each active one.
    const bool blocked = std::any_of(recognizers_.begin(), recognizers_.end(), [&](const auto& other) {
        return other.get() != &r && other->isActive() && !r.canRecognizeSimultaneouslyWith(*other);
    });
    if (blocked) {
        fail(r);
        return;
    }

    r.pending_.reset();
    // The state is set directly, so the losers below are failed before any action runs.
    r.state_ = state;
    // Every undecided recogniser that cannot run alongside the winner gives up.
    for (const auto& other : snapshot()) {
        if (other.get() == &r || !other->enabled_ || other->state_ != QBGestureState::Possible) {
            continue;
        }
        // Losers are marked Failed directly, without fail(), so no nested resolvePending runs for
        // each one; the resolvePending at the end covers them all. A recogniser that requires this
        // one to fail loses even if the two may run together.
        if (!r.canRecognizeSimultaneouslyWith(*other) || other->requiresToFail(r)) {
            other->state_ = QBGestureState::Failed;
            other->pending_.reset();
        }
    }
    if (r.cancelsTouchesInView_) {
        // Claiming before the actions run means the delegate gets touchesCancelled first.
        claimTouches(r, now_);
    }
    r.runActions();
    resolvePending();
}

void QBGestureArbiter::fail(QBGestureRecognizer& r)
{
    r.state_ = QBGestureState::Failed;
    r.pending_.reset();
    resolvePending();
}

void QBGestureArbiter::resolvePending()
{
    // Each pass retries one queued recogniser and then starts again on a fresh snapshot, because
    // recognising it may fail or free others.
    bool changed = true;
    while (changed) {
        changed = false;
        for (const auto& p : snapshot()) {
            if (!p->pending_ || p->state_ != QBGestureState::Possible || waitsForFailure(*p)) {
                continue;
            }
            const QBGestureState wanted = *p->pending_;
            p->pending_.reset();
            tryRecognize(*p, wanted);
            changed = true;
            break;
        }
    }
}

void QBGestureArbiter::recognizerDisabled(QBGestureRecognizer& r)
{
    // Once disabled, a recogniser no longer counts in waitsForFailure, so the recognisers waiting
    // on it are resolved here.
    if (r.isActive()) {
        r.applyState(QBGestureState::Cancelled);
    }
    r.reset();
    resolvePending();
}

bool QBGestureArbiter::anyRecognizerUndecided() const
{
    // A Possible recogniser with no queued request, no touches and no deadline does not count as
    // undecided, so it cannot keep touches held.
    return std::any_of(recognizers_.begin(), recognizers_.end(), [](const auto& r) {
        return r->enabled_ && r->state_ == QBGestureState::Possible
               && (r->pending_ || r->numberOfTouches() > 0 || r->deadline());
    });
}

bool QBGestureArbiter::shouldDelayNewTouches() const
{
    // Either the arbiter-wide flag or any enabled, undecided recogniser that asks for it makes new
    // touches wait.
    return delaysTouchesBegan_ || std::any_of(recognizers_.begin(), recognizers_.end(), [](const auto& r) {
               return r->enabled_ && r->delaysTouchesBegan_ && r->state_ == QBGestureState::Possible;
           });
}

// ----- touch delivery -----

void QBGestureArbiter::setDeliversTouches(bool delivers)
{
    if (delivers == deliversTouches_) {
        return;
    }
    // Turning delivery back on leaves touches that are already claimed claimed.
    if (delivers) {
        deliversTouches_ = true;
        return;
    }
    // Held events are dropped without being delivered. Touches the delegate already has are
    // cancelled with previousLocation equal to location, so the cancel carries no movement.
    held_.clear();
    heldSince_.reset();
    std::vector<QBTouch> cancelled;
    for (auto& [identifier, route] : routes_) {
        if (route.delivered && !route.finished && !route.claimed) {
            QBTouch touch = route.last;
            touch.phase = QBTouchPhase::Cancelled;
            touch.previousLocation = touch.location;
            touch.timestamp = now_;
            cancelled.push_back(touch);
        }
        route.claimed = true;  // touches already down stay away from the delegate
    }
    deliversTouches_ = false;
    if (!cancelled.empty() && delegate_ != nullptr) {
        QBTouchEvent event;
        event.timestamp = now_;
        event.touches = cancelled;
        delegate_->touchesCancelled(cancelled, event);
    }
}

void QBGestureArbiter::claimTouches(const QBGestureRecognizer& r, double timestamp)
{
    std::vector<QBTouch> cancelled;
    // Goes through the touches this recogniser has seen. It skips touches with no route or ones
    // already claimed, cancels at the delegate those delivered and not finished, and removes them
    // from every held delivery so they are never delivered.
    for (std::uint64_t identifier : r.seenTouches_) {
        auto it = routes_.find(identifier);
        if (it == routes_.end() || it->second.claimed) {
            continue;
        }
        Route& route = it->second;
        route.claimed = true;
        if (route.delivered && !route.finished) {
            QBTouch touch = route.last;
            touch.phase = QBTouchPhase::Cancelled;
            touch.previousLocation = touch.location;
            touch.timestamp = timestamp;
            cancelled.push_back(touch);
        }
        for (Delivery& delivery : held_) {
            std::erase_if(delivery.touches, [&](const QBTouch& t) { return t.identifier == identifier; });
        }
    }
    std::erase_if(held_, [](const Delivery& d) { return d.touches.empty(); });
    // With nothing held any more, the touch-delay deadline goes away.
    if (held_.empty()) {
        heldSince_.reset();
    }
    // The cancel goes out only while delivery is on.
    if (!cancelled.empty() && delegate_ != nullptr && deliversTouches_) {
        QBTouchEvent event;
        event.timestamp = timestamp;
        event.touches = cancelled;
        delegate_->touchesCancelled(cancelled, event);
    }
}

void QBGestureArbiter::deliver(QBTouchPhase phase, const std::vector<QBTouch>& touches, const QBTouchEvent& event)
{
    if (delegate_ == nullptr) {
        return;
    }
    switch (phase) {
    case QBTouchPhase::Began:
        for (const QBTouch& t : touches) {
            // A route counts as delivered only when its Began actually reaches the delegate. This
            // is what claimTouches and setDeliversTouches check before cancelling.
            routes_[t.identifier].delivered = true;
        }
        delegate_->touchesBegan(touches, event);
        break;
    case QBTouchPhase::Moved:
        delegate_->touchesMoved(touches, event);
        break;
    case QBTouchPhase::Ended:
        delegate_->touchesEnded(touches, event);
        break;
    case QBTouchPhase::Cancelled:
        delegate_->touchesCancelled(touches, event);
        break;
    case QBTouchPhase::Stationary:
        break;
    }
}

void QBGestureArbiter::route(const QBTouchEvent& event)
{
    // Touches that begin in this state never get routed set, so their later phases stay away from
    // the delegate even if delivery is turned back on.
    if (!deliversTouches_ || delegate_ == nullptr) {
        held_.clear();
        heldSince_.reset();
        return;
    }
    // Each event is split by phase into up to four calls, always in this order. Stationary touches
    // are never delivered.
    for (QBTouchPhase phase : {QBTouchPhase::Began, QBTouchPhase::Moved, QBTouchPhase::Ended, QBTouchPhase::Cancelled}) {
        std::vector<QBTouch> touches;
        for (const QBTouch& t : event.touches) {
            if (t.phase != phase) {
                continue;
            }
            auto found = routes_.find(t.identifier);
            if (found == routes_.end()) {
                continue;
            }
            Route& route = found->second;
            if (route.claimed) {
                continue;
            }
            // Only touches whose Began went through routing carry on to the delegate.
            if (phase == QBTouchPhase::Began) {
                route.routed = true;
            } else if (!route.routed) {
                continue;  // its beginning was not for the delegate
            }
            touches.push_back(t);
        }
        if (touches.empty()) {
            continue;
        }
        // Once anything is held, every later group is held behind it so the order is kept. For
        // example, if A's Began is held, A's Moved is held too even with the delay flag off.
        const bool hold = !held_.empty() || (phase == QBTouchPhase::Began && shouldDelayNewTouches());
        if (hold) {
            held_.push_back({phase, touches, event});
            if (!heldSince_) {
                heldSince_ = event.timestamp;
            }
        } else {
            deliver(phase, touches, event);
        }
    }
}

void QBGestureArbiter::flush()
{
    std::deque<Delivery> pending;
    // Takes the queue out before delivering. Touches claimed since they were held are dropped.
    pending.swap(held_);
    heldSince_.reset();
    for (Delivery& delivery : pending) {
        std::erase_if(delivery.touches, [&](const QBTouch& t) {
            auto it = routes_.find(t.identifier);
            return it != routes_.end() && it->second.claimed;
        });
        if (!delivery.touches.empty()) {
            deliver(delivery.phase, delivery.touches, delivery.event);
        }
    }
}

void QBGestureArbiter::flushIfDecided(double now)
{
    if (held_.empty()) {
        return;
    }
    // With touchDelay 0.15 and heldSince 1.00, the queue flushes at any now of 1.15 or later. A
    // touch with no route counts as lifted.
    const bool delayOver = heldSince_ && now - *heldSince_ >= touchDelay_;
    const bool allLifted = std::all_of(held_.begin(), held_.end(), [&](const Delivery& d) {
        return std::all_of(d.touches.begin(), d.touches.end(), [&](const QBTouch& t) {
            auto it = routes_.find(t.identifier);
            return it == routes_.end() || it->second.finished;
        });
    });
    if (delayOver || allLifted || !anyRecognizerUndecided()) {
        flush();
    }
}

// ----- input -----

void QBGestureArbiter::handleTouchEvent(const QBTouchEvent& event)
{
    // Time-based decisions and expired holds are settled before this event is applied.
    advanceTime(event.timestamp);

    for (const QBTouch& t : event.touches) {
        if (t.phase == QBTouchPhase::Began) {
            activeTouches_[t.identifier] = t;
            // A Began replaces any earlier route with the same identifier. Other phases for
            // unknown identifiers are ignored.
            routes_[t.identifier] = Route{t};
        } else if (auto it = routes_.find(t.identifier); it != routes_.end()) {
            it->second.last = t;
            if (t.isActive()) {
                activeTouches_[t.identifier] = t;
            }
        }
    }

    // Recognisers receive the event before routing. One that recognises and claims here keeps this
    // same event's touches from the delegate.
    for (const auto& r : snapshot()) {
        if (listens(*r)) {
            r->receive(event);
        }
    }

    route(event);

    // Touches are marked finished after routing, so their Ended or Cancelled is still routed, and
    // before flushIfDecided, so allLifted sees this event's lifts.
    for (const QBTouch& t : event.touches) {
        if (!t.isActive()) {
            activeTouches_.erase(t.identifier);
            if (auto it = routes_.find(t.identifier); it != routes_.end()) {
                it->second.finished = true;
            }
        }
    }
    flushIfDecided(event.timestamp);

    // A finished route is kept while a held delivery still refers to it, because flush and
    // claimTouches look it up.
    std::erase_if(routes_, [&](const auto& entry) {
        if (!entry.second.finished) {
            return false;
        }
        return std::none_of(held_.begin(), held_.end(), [&](const Delivery& d) {
            return std::any_of(d.touches.begin(), d.touches.end(),
                               [&](const QBTouch& t) { return t.identifier == entry.first; });
        });
    });
    resetIfIdle();
}

void QBGestureArbiter::handleIndirectEvent(const QBIndirectEvent& event)
{
    advanceTime(event.timestamp);
    // The sequence is marked open before recognisers receive the Begin and closed only after they
    // receive the End or Cancel. This keeps resetIfIdle from resetting recognisers in the middle
    // of a sequence.
    bool& open = event.kind == QBIndirectKind::Scroll ? scrollOpen_ : pinchOpen_;
    if (event.phase == QBIndirectPhase::Begin) {
        open = true;
    }
    for (const auto& r : snapshot()) {
        if (listens(*r)) {
            r->receive(event);
        }
    }
    if (event.phase == QBIndirectPhase::End || event.phase == QBIndirectPhase::Cancel) {
        open = false;
    }
    resetIfIdle();
}

void QBGestureArbiter::advanceTime(double now)
{
    now_ = now;
    for (const auto& r : snapshot()) {
        if (listens(*r)) {
            // Only listening recognisers are advanced, so terminal or queued ones fire no
            // deadlines.
            r->advance(now);
        }
    }
    flushIfDecided(now);
    resetIfIdle();
}

std::optional<double> QBGestureArbiter::nextDeadline() const
{
    std::optional<double> next;
    // Keeps the earlier of the held-touch delay end and the deadlines of listening recognisers. It
    // returns nullopt when there is neither.
    auto consider = [&](double t) {
        if (!next || t < *next) {
            next = t;
        }
    };
    if (heldSince_) {
        consider(*heldSince_ + touchDelay_);
    }
    for (const auto& r : recognizers_) {
        if (listens(*r)) {
            if (auto d = r->deadline()) {
                consider(*d);
            }
        }
    }
    return next;
}

void QBGestureArbiter::resetIfIdle()
{
    // Terminal recognisers return to Possible only when no touch is down and no scroll or pinch
    // sequence is open. Possible and active ones are left alone.
    if (!activeTouches_.empty() || scrollOpen_ || pinchOpen_) {
        return;
    }
    for (const auto& r : snapshot()) {
        if (isTerminal(r->state_)) {
            r->reset();
        }
    }
}
