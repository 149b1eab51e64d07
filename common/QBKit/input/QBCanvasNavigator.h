#pragma once

#include "common/QBKit/input/QBDoubleTapLevels.h"
#include "common/QBKit/input/QBGestureArbiter.h"
#include "common/QBKit/input/QBNavigationMode.h"
#include "common/QBKit/input/QBPanGestureRecognizer.h"
#include "common/QBKit/input/QBPinchGestureRecognizer.h"
#include "common/QBKit/input/QBScrollZoomEngine.h"
#include "common/QBKit/input/QBTapGestureRecognizer.h"

#include <memory>
#include <optional>
#include <set>

// The navigation of one canvas: the scroll-and-zoom engine, the pan, pinch and double-tap
// recognisers that drive it, and the arbiter that shares the touches between them and the
// touch delegate according to the navigation mode.
//
// Feed it input (it is the sink of a QBTouchSource), call advanceTime() when nextDeadline() is
// due, and tick() on every frame while needsFrames().
//
// Mode rules beyond the table of QBNavigationMode:
// - OneFinger: when a touch begins and exactly two touches are then down, the pan is disabled
//   until those two touches have left (two fingers belong to the tool there).
// - TwoFingers: the pan never begins with fewer than two fingers, so a one-finger stroke is the
//   tool's; when a second finger joins and the two pan or pinch, the stroke is cancelled.
class QBCanvasNavigator : public QBInputSink {
public:
    QBCanvasNavigator();
    ~QBCanvasNavigator() override;

    QBScrollZoomEngine& engine() { return engine_; }
    const QBScrollZoomEngine& engine() const { return engine_; }
    // Tools may add recognisers of their own here.
    QBGestureArbiter& arbiter() { return arbiter_; }
    QBPanGestureRecognizer& panRecognizer() { return *pan_; }
    QBPinchGestureRecognizer& pinchRecognizer() { return *pinch_; }
    QBTapGestureRecognizer& doubleTapRecognizer() { return *doubleTap_; }

    void setNavigationMode(QBNavigationMode mode);
    QBNavigationMode navigationMode() const { return mode_; }
    void setDoubleTapOnFullNavigation(bool enabled);
    bool doubleTapOnFullNavigation() const { return doubleTapOnFullNavigation_; }
    void setDoubleTapLevels(QBDoubleTapLevels levels) { levels_ = levels; }
    const QBDoubleTapLevels& doubleTapLevels() const { return levels_; }
    void setPassTouchEventsToDelegate(bool pass);
    bool passTouchEventsToDelegate() const { return passTouchEventsToDelegate_; }
    // Not owned; must stay alive while set.
    void setTouchDelegate(QBTouchDelegate* delegate) { arbiter_.setTouchDelegate(delegate); }

    void handleTouchEvent(const QBTouchEvent& event) override;
    void handleIndirectEvent(const QBIndirectEvent& event) override;
    void advanceTime(double now) { arbiter_.advanceTime(now); }
    std::optional<double> nextDeadline() const { return arbiter_.nextDeadline(); }
    void tick(double dt) { engine_.tick(dt); }
    bool needsFrames() const { return engine_.isMoving(); }

    // The double-tap zoom: the next level's zoom centred on `viewPoint`, animated.
    void doubleTapAt(QBInputPoint viewPoint);

private:
    void applyMode();
    void onPan(QBGestureRecognizer& recognizer);
    void onPinch(QBGestureRecognizer& recognizer);

    QBScrollZoomEngine engine_;
    QBGestureArbiter arbiter_;
    std::shared_ptr<QBPanGestureRecognizer> pan_;
    std::shared_ptr<QBPinchGestureRecognizer> pinch_;
    std::shared_ptr<QBTapGestureRecognizer> doubleTap_;

    QBNavigationMode mode_ = QBNavigationMode::None;
    bool doubleTapOnFullNavigation_ = true;
    bool passTouchEventsToDelegate_ = true;
    QBDoubleTapLevels levels_;
    std::set<std::uint64_t> panBlockingTouches_;
};
