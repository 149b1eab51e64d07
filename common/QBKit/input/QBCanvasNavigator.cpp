/*
 * Connects a pan, a pinch and a two-tap recogniser to one arbiter, and turns their state changes
 * into drag, zoom and animated zoom calls on the scroll-zoom engine. Each setter stores its flag
 * and then reruns applyMode. applyMode works out, from the current mode, which recognisers are
 * enabled, how many touches the pan takes, and how the arbiter delays and delivers touches.
 * handleTouchEvent wraps the arbiter. In OneFinger mode it switches the pan off for a two-touch
 * gesture before the arbiter sees the event, and switches it back on once those touches are gone.
 */
#include "common/QBKit/input/QBCanvasNavigator.h"

#include <limits>

QBCanvasNavigator::QBCanvasNavigator()
    : pan_(std::make_shared<QBPanGestureRecognizer>()),
      pinch_(std::make_shared<QBPinchGestureRecognizer>()),
      doubleTap_(std::make_shared<QBTapGestureRecognizer>(2, 1))
{
    // The arbiter fails any undecided recogniser that cannot run alongside a winner, so without
    // this a two-finger pan and a pinch could not run together.
    pan_->allowSimultaneousRecognition(*pinch_);
    // The double tap leaves touches undelayed but takes them from the delegate when it wins.
    doubleTap_->setDelaysTouchesBegan(false);
    doubleTap_->setCancelsTouchesInView(true);

    pan_->addAction([this](QBGestureRecognizer& r) { onPan(r); });
    pinch_->addAction([this](QBGestureRecognizer& r) { onPinch(r); });
    // Only the Recognized state zooms, so the zoom happens once per double tap.
    doubleTap_->addAction([this](QBGestureRecognizer& r) {
        if (r.state() == QBGestureStateRecognized) {
            doubleTapAt(r.location());
        }
    });

    arbiter_.addRecognizer(pan_);
    arbiter_.addRecognizer(pinch_);
    arbiter_.addRecognizer(doubleTap_);
    // Applies the default None mode at once, so all three recognisers start disabled.
    applyMode();
}

QBCanvasNavigator::~QBCanvasNavigator() = default;

void QBCanvasNavigator::setNavigationMode(QBNavigationMode mode)
{
    mode_ = mode;
    applyMode();
}

void QBCanvasNavigator::setDoubleTapOnFullNavigation(bool enabled)
{
    doubleTapOnFullNavigation_ = enabled;
    applyMode();
}

void QBCanvasNavigator::setPassTouchEventsToDelegate(bool pass)
{
    passTouchEventsToDelegate_ = pass;
    applyMode();
}

void QBCanvasNavigator::applyMode()
{
    // Used in OneFinger mode, where the pan gets no upper limit on its touch count.
    constexpr std::size_t unlimited = std::numeric_limits<std::size_t>::max();
    // The switch below sets the pan's enabled state afresh, so any two-finger block still waiting
    // from an earlier gesture is dropped with it.
    panBlockingTouches_.clear();
    switch (mode_) {
    case QBNavigationMode::None:
        pan_->setEnabled(false);
        pinch_->setEnabled(false);
        doubleTap_->setEnabled(false);
        break;
    case QBNavigationMode::Full:
        pan_->setMinimumNumberOfTouches(1);
        pan_->setMaximumNumberOfTouches(2);
        pan_->setEnabled(true);
        pinch_->setEnabled(true);
        doubleTap_->setEnabled(doubleTapOnFullNavigation_);
        break;
    case QBNavigationMode::OneFinger:
        pan_->setMinimumNumberOfTouches(1);
        pan_->setMaximumNumberOfTouches(unlimited);
        pan_->setEnabled(true);
        pinch_->setEnabled(false);
        doubleTap_->setEnabled(doubleTapOnFullNavigation_);
        break;
    case QBNavigationMode::TwoFingers:
        pan_->setMinimumNumberOfTouches(2);
        pan_->setMaximumNumberOfTouches(2);
        pan_->setEnabled(true);
        pinch_->setEnabled(true);
        doubleTap_->setEnabled(false);
        break;
    }
    // Every mode except None holds new touches back from the delegate until the recognisers decide
    // or the touch delay runs out.
    arbiter_.setDelaysTouchesBegan(mode_ != QBNavigationMode::None);
    // Full mode never passes touches to the delegate. Turning delivery off makes the arbiter
    // cancel the touches the delegate is following.
    arbiter_.setDeliversTouches(mode_ != QBNavigationMode::Full && passTouchEventsToDelegate_);
}

void QBCanvasNavigator::handleTouchEvent(const QBTouchEvent& event)
{
    // This runs before the arbiter sees the event. A disabled recogniser does not listen, so the
    // pan never receives the touch that makes two. For example, A is down and B begins: the set
    // becomes {A, B} and the pan is off.
    if (mode_ == QBNavigationMode::OneFinger && event.hasPhase(QBTouchPhase::Began)
        && event.activeTouchCount() == 2) {
        panBlockingTouches_.clear();
        for (const QBTouch& touch : event.touches) {
            if (touch.isActive()) {
                panBlockingTouches_.insert(touch.identifier);
            }
        }
        pan_->setEnabled(false);
    }

    arbiter_.handleTouchEvent(event);

    // Lifted or cancelled touches leave the set. Continuing the example: A lifts, leaving {B}; B
    // lifts, leaving {}, and the pan comes back, but only if the mode is still OneFinger.
    if (!panBlockingTouches_.empty()) {
        for (const QBTouch& touch : event.touches) {
            if (!touch.isActive()) {
                panBlockingTouches_.erase(touch.identifier);
            }
        }
        if (panBlockingTouches_.empty() && mode_ == QBNavigationMode::OneFinger) {
            pan_->setEnabled(true);
        }
    }
}

void QBCanvasNavigator::handleIndirectEvent(const QBIndirectEvent& event)
{
    arbiter_.handleIndirectEvent(event);
}

void QBCanvasNavigator::onPan(QBGestureRecognizer& recognizer)
{
    switch (recognizer.state()) {
    case QBGestureState::Began:
        engine_.beginDrag();
        // Applies the translation already reached when the pan is recognised, so the content
        // catches up with the finger at once.
        engine_.dragTo(pan_->translation());
        break;
    case QBGestureState::Changed:
        engine_.dragTo(pan_->translation());
        break;
    case QBGestureState::Ended:
        engine_.dragTo(pan_->translation());
        engine_.endDrag(pan_->velocity());
        break;
    case QBGestureState::Cancelled:
        // A cancelled pan ends the drag with a default-constructed velocity instead of the pan's
        // velocity.
        engine_.endDrag({});
        break;
    case QBGestureState::Possible:
    case QBGestureState::Failed:
        break;
    }
}

void QBCanvasNavigator::onPinch(QBGestureRecognizer& recognizer)
{
    switch (recognizer.state()) {
    case QBGestureState::Began:
        engine_.beginZoom(pinch_->location());
        break;
    case QBGestureState::Changed:
        engine_.updateZoom(pinch_->scale(), pinch_->location());
        break;
    case QBGestureState::Ended:
    case QBGestureState::Cancelled:
        engine_.endZoom();
        break;
    case QBGestureState::Possible:
    case QBGestureState::Failed:
        break;
    }
}

void QBCanvasNavigator::doubleTapAt(QBInputPoint viewPoint)
{
    // With the default levels (count 3, factor 3) and a minimum zoom of 1, a zoom of 1 goes to 3,
    // 3 goes to 9, and 9 goes back to 1. Any other zoom goes to 1.
    const double target = levels_.nextScale(engine_.zoomScale(), engine_.minimumZoomScale());
    // The tapped view point is turned into a content point before zooming, and the zoom is
    // animated.
    engine_.zoomToScale(target, engine_.contentPointAtViewPoint(viewPoint), true);
}
