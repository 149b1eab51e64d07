#pragma once

#include "common/QBKit/input/QBIndirectEvent.h"
#include "common/QBKit/input/QBTouchEvent.h"

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <vector>

class QBGestureArbiter;

// Possible → Began → Changed… → Ended | Cancelled for continuous gestures (pan, pinch,
// long press); Possible → Ended (recognised) for discrete ones (tap); Possible → Failed when
// the touches turn out to be something else. Terminal recognisers return to Possible once every
// touch has left the surface.
enum class QBGestureState { Possible, Began, Changed, Ended, Cancelled, Failed };
inline constexpr QBGestureState QBGestureStateRecognized = QBGestureState::Ended;

const char* QBGestureStateName(QBGestureState state);

// Base of every gesture recogniser. Subclasses interpret touches and indirect input and ask for
// state changes with setState(); the arbiter they belong to decides whether a change may happen
// (another recogniser may have to fail first, or may already own the touches) and then runs the
// actions.
class QBGestureRecognizer {
public:
    using Action = std::function<void(QBGestureRecognizer&)>;

    QBGestureRecognizer();
    virtual ~QBGestureRecognizer();
    QBGestureRecognizer(const QBGestureRecognizer&) = delete;
    QBGestureRecognizer& operator=(const QBGestureRecognizer&) = delete;

    QBGestureState state() const { return state_; }
    bool isActive() const { return state_ == QBGestureState::Began || state_ == QBGestureState::Changed; }

    // Actions run on Began, Changed, Ended (= recognised) and Cancelled.
    void addAction(Action action) { actions_.push_back(std::move(action)); }

    // Disabling an active recogniser cancels it; a disabled one sees no input.
    void setEnabled(bool enabled);
    bool isEnabled() const { return enabled_; }

    // When this recogniser recognises, the touches it saw are taken from the touch delegate:
    // delivered ones are cancelled there, held ones are never delivered.
    void setCancelsTouchesInView(bool cancels) { cancelsTouchesInView_ = cancels; }
    bool cancelsTouchesInView() const { return cancelsTouchesInView_; }
    // While this recogniser is still undecided, new touches are held back from the delegate.
    void setDelaysTouchesBegan(bool delays) { delaysTouchesBegan_ = delays; }
    bool delaysTouchesBegan() const { return delaysTouchesBegan_; }

    // This recogniser may only recognise after `other` has failed (a single tap waiting for a
    // double tap). The other recogniser must outlive this relation or be removed from the arbiter.
    void requireToFail(QBGestureRecognizer& other);
    bool requiresToFail(const QBGestureRecognizer& other) const;
    // Both may be active at the same time (pan and pinch). Symmetric.
    void allowSimultaneousRecognition(QBGestureRecognizer& other);
    bool canRecognizeSimultaneouslyWith(const QBGestureRecognizer& other) const;

    // True while a recognition waits for other recognisers to fail.
    bool isWaitingForFailure() const { return pending_.has_value(); }

    // Touches of the current sequence that are still on the surface.
    std::size_t numberOfTouches() const { return touches_.size(); }
    // Where the gesture is, view points: by default the centroid of its touches.
    virtual QBInputPoint location() const;
    // When this recogniser next needs the time to advance (a tap's interval running out, a long
    // press maturing), or nothing.
    virtual std::optional<double> deadline() const { return std::nullopt; }

protected:
    virtual void touchesBegan(const std::vector<QBTouch>& touches, const QBTouchEvent& event) {}
    virtual void touchesMoved(const std::vector<QBTouch>& touches, const QBTouchEvent& event) {}
    virtual void touchesEnded(const std::vector<QBTouch>& touches, const QBTouchEvent& event) {}
    virtual void touchesCancelled(const std::vector<QBTouch>& touches, const QBTouchEvent& event) {}
    virtual void indirectInput(const QBIndirectEvent& event) {}
    virtual void timeAdvanced(double now) {}
    // Clears the subclass's per-gesture state when the recogniser returns to Possible.
    virtual void didReset() {}

    void setState(QBGestureState state);
    // Latest known state of each touch of the current sequence still on the surface.
    const std::map<std::uint64_t, QBTouch>& touches() const { return touches_; }
    QBInputPoint centroid() const;

private:
    friend class QBGestureArbiter;

    void receive(const QBTouchEvent& event);
    void receive(const QBIndirectEvent& event) { indirectInput(event); }
    void advance(double now) { timeAdvanced(now); }
    void applyState(QBGestureState state);
    void runActions();
    void reset();
    void forget(const QBGestureRecognizer& other);

    QBGestureArbiter* arbiter_ = nullptr;
    QBGestureState state_ = QBGestureState::Possible;
    std::optional<QBGestureState> pending_;
    bool enabled_ = true;
    bool cancelsTouchesInView_ = true;
    bool delaysTouchesBegan_ = false;
    std::vector<Action> actions_;
    std::vector<QBGestureRecognizer*> requiredToFail_;
    std::vector<QBGestureRecognizer*> simultaneous_;
    std::map<std::uint64_t, QBTouch> touches_;
    std::set<std::uint64_t> seenTouches_;  // every touch of the current sequence, ended ones too
};
