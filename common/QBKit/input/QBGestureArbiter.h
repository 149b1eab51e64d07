#pragma once

#include "common/QBKit/input/QBGestureRecognizer.h"
#include "common/QBKit/input/QBInputSink.h"
#include "common/QBKit/input/QBTouchDelegate.h"

#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <vector>

// Feeds one view's input to its gesture recognisers, settles their conflicts, and decides which
// touches reach the touch delegate.
//
// Arbitration:
// - A recogniser that must wait for others to fail stays Possible until they fail (then it
//   recognises) or one of them recognises (then it fails).
// - A recogniser cannot begin while another one that may not run alongside it is active; when
//   it recognises, every undecided recogniser that may not run alongside it fails.
// - Terminal recognisers (Ended, Cancelled, Failed) get no more input and return to Possible once
//   no touch is on the surface and no scroll or pinch sequence is open.
//
// Touch delivery:
// - Nothing is delivered while `deliversTouches` is off.
// - With `delaysTouchesBegan` on (or while an undecided recogniser asks for it), a new touch is
//   held back, together with everything that follows it, until one of: a recogniser that cancels
//   touches in the view recognises with it (it is then never delivered), the touch delay runs out,
//   every held touch has left the surface, or no recogniser is undecided any more. Held events are
//   then delivered in their original order, so no stroke point is lost.
// - A recogniser that cancels touches in the view takes its touches from the delegate when it
//   recognises: delivered ones get touchesCancelled, later events for them are not delivered.
class QBGestureArbiter : public QBInputSink {
public:
    QBGestureArbiter();
    ~QBGestureArbiter() override;
    QBGestureArbiter(const QBGestureArbiter&) = delete;
    QBGestureArbiter& operator=(const QBGestureArbiter&) = delete;

    void addRecognizer(std::shared_ptr<QBGestureRecognizer> recognizer);
    void removeRecognizer(QBGestureRecognizer& recognizer);
    const std::vector<std::shared_ptr<QBGestureRecognizer>>& recognizers() const { return recognizers_; }

    // Not owned; must stay alive while set.
    void setTouchDelegate(QBTouchDelegate* delegate) { delegate_ = delegate; }
    QBTouchDelegate* touchDelegate() const { return delegate_; }
    // Switching delivery off cancels, at the delegate, the touches it is following.
    void setDeliversTouches(bool delivers);
    bool deliversTouches() const { return deliversTouches_; }
    void setDelaysTouchesBegan(bool delays) { delaysTouchesBegan_ = delays; }
    bool delaysTouchesBegan() const { return delaysTouchesBegan_; }
    void setTouchDelay(double seconds) { touchDelay_ = seconds; }
    double touchDelay() const { return touchDelay_; }

    // True while touches are being held back from the delegate.
    bool isDelayingTouches() const { return !held_.empty(); }
    std::size_t activeTouchCount() const { return activeTouches_.size(); }

    void handleTouchEvent(const QBTouchEvent& event) override;
    void handleIndirectEvent(const QBIndirectEvent& event) override;
    // Lets time-based decisions happen (tap intervals, long presses, the touch delay). Call it from
    // a timer when nextDeadline() is set; every event also advances the time to its timestamp.
    void advanceTime(double now);
    std::optional<double> nextDeadline() const;

private:
    friend class QBGestureRecognizer;

    struct Delivery {
        QBTouchPhase phase;
        std::vector<QBTouch> touches;
        QBTouchEvent event;
    };
    struct Route {
        QBTouch last;
        bool routed = false;     // Began went to delivery (at once or held)
        bool delivered = false;  // Began reached the delegate
        bool claimed = false;    // taken by a recogniser: nothing more is delivered
        bool finished = false;   // Ended or Cancelled seen
    };

    void requestTransition(QBGestureRecognizer& recognizer, QBGestureState state);
    void recognizerDisabled(QBGestureRecognizer& recognizer);
    void tryRecognize(QBGestureRecognizer& recognizer, QBGestureState state);
    void fail(QBGestureRecognizer& recognizer);
    void resolvePending();
    bool waitsForFailure(const QBGestureRecognizer& recognizer) const;
    void claimTouches(const QBGestureRecognizer& recognizer, double timestamp);
    bool listens(const QBGestureRecognizer& recognizer) const;
    bool anyRecognizerUndecided() const;
    bool shouldDelayNewTouches() const;

    void route(const QBTouchEvent& event);
    void deliver(QBTouchPhase phase, const std::vector<QBTouch>& touches, const QBTouchEvent& event);
    void flushIfDecided(double now);
    void flush();
    void resetIfIdle();
    std::vector<std::shared_ptr<QBGestureRecognizer>> snapshot() const { return recognizers_; }

    std::vector<std::shared_ptr<QBGestureRecognizer>> recognizers_;
    QBTouchDelegate* delegate_ = nullptr;
    bool deliversTouches_ = true;
    bool delaysTouchesBegan_ = false;
    double touchDelay_ = 0.15;
    double now_ = 0.0;

    std::map<std::uint64_t, QBTouch> activeTouches_;
    std::map<std::uint64_t, Route> routes_;
    std::deque<Delivery> held_;
    std::optional<double> heldSince_;
    bool scrollOpen_ = false;
    bool pinchOpen_ = false;
};
