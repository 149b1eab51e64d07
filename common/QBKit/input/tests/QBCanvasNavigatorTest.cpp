/*
 * Checks how QBCanvasNavigator splits touches between the drawing delegate and its own pan, pinch
 * and double-tap zoom in each navigation mode, how cancelled gestures settle back into bounds, and
 * how touchpad scrolling and wheel zoom behave. The fixture feeds input through a QBTouchSource
 * and registers a tick handler on a QBVirtualClock that hands the navigator its time and frame
 * length. Each test therefore interleaves input calls with clock steps and ends deterministically
 * once settle() finds nothing moving or waiting.
 */
#include "common/QBKit/input/QBCanvasNavigator.h"
#include "common/QBKit/input/tests/QBInputTestSupport.h"
#include "common/QBKit/input/QBTouchSource.h"
#include "common/QBKit/input/QBVirtualClock.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A 2000 x 1000 picture in a 1024 x 768 canvas, driven through a touch source on a virtual
// frame clock that also advances the navigator's time and physics.
class NavigatorTest : public ::testing::Test {
protected:
    // The only source of time: every navigator frame comes from this clock's tick handler.
    QBVirtualClock clock;
    QBCanvasNavigator navigator;
    // Declared after the navigator it takes by reference, so it is constructed after it.
    QBTouchSource source{navigator};
    QBRecordingDelegate delegate;
    // Finger ids keep increasing through a test, so no two touches ever share one.
    std::uintptr_t nextFinger = 1;

    void SetUp() override
    {
        navigator.engine().setContentSize({2000, 1000});
        navigator.engine().setBoundsSize({1024, 768});
        navigator.setTouchDelegate(&delegate);
        // Each frame gives the navigator the clock's current time first and then the frame length.
        clock.addTickHandler([this](double dt, double now) {
            navigator.advanceTime(now);
            navigator.tick(dt);
        });
    }

    QBScrollZoomEngine& engine() { return navigator.engine(); }

    // Zoom 1 with offset (488, 116): the 2000 x 1000 content leaves 976 points of horizontal and
    // 232 of vertical room in the 1024 x 768 view, so this offset sits halfway and a pan in any
    // direction stays in bounds.
    void zoomInToTheMiddle() { engine().restore(1.0, {488, 116}); }

    // Runs frames until nothing moves and nothing waits for time.
    void settle()
    {
        // Fails the test if twenty virtual seconds pass first; an empty nextDeadline means no
        // timer is pending.
        ASSERT_TRUE(clock.runUntil([&] { return !navigator.needsFrames() && !navigator.nextDeadline(); }, 20.0));
    }

    void tapAt(QBInputPoint p)
    {
        const std::uintptr_t finger = nextFinger++;
        source.touchBegin(finger, p, clock.now());
        // The finger stays down for 0.05 s of frames, so the navigator ticks between press and
        // release.
        clock.advance(0.05);
        source.touchEnd(finger, p, clock.now());
    }

    void doubleTapAt(QBInputPoint p)
    {
        tapAt(p);
        // Runs 0.1 s of frames between the two taps, so the second tap begins 0.15 s after the
        // first.
        clock.advance(0.1);
        tapAt(p);
    }

    // Puts `count` fingers down side by side from `start`, moves them together by `step` on each
    // of `frames` frames, and lifts them.
    std::vector<std::uintptr_t> drag(int count, QBInputPoint start, QBInputPoint step, int frames, bool lift = true)
    {
        // Fingers sit 60 points apart along x. On frame f each finger is moved to its start plus
        // step * f, and flush() then delivers that frame's updates together.
        std::vector<std::uintptr_t> fingers;
        for (int i = 0; i < count; ++i) {
            fingers.push_back(nextFinger++);
            source.touchBegin(fingers.back(), start + QBInputPoint{60.0 * i, 0}, clock.now());
        }
        for (int f = 1; f <= frames; ++f) {
            clock.step();
            for (int i = 0; i < count; ++i) {
                source.touchUpdate(fingers[i], start + QBInputPoint{60.0 * i, 0} + step * f, clock.now());
            }
            source.flush();  // what the platform adapter does once a frame's events are in
        }
        // With lift false the fingers stay down, and the returned ids let the caller end or cancel
        // them.
        if (lift) {
            for (int i = 0; i < count; ++i) {
                source.touchEnd(fingers[i], start + QBInputPoint{60.0 * i, 0} + step * frames, clock.now());
            }
        }
        return fingers;
    }
};

// ----- who gets the touches -----

struct RoutingCase {
    // Also used as the generated test name.
    const char* name;
    QBNavigationMode mode;
    int fingers;
    // True means the delegate sees the whole stroke: every began, moved and ended, and no cancel.
    bool delegateGetsTheStroke;  // else the delegate gets nothing at all
    bool contentMoves;
};

// Runs the routing check once per row of the table below.
class RoutingTest : public NavigatorTest, public ::testing::WithParamInterface<RoutingCase> {};

TEST_P(RoutingTest, StrokeOrPanDependsOnTheModeAndTheFingers)
{
    const RoutingCase& c = GetParam();
    navigator.setNavigationMode(c.mode);
    zoomInToTheMiddle();
    const QBInputPoint before = engine().contentOffset();

    // 15 frames of (-10, -4) move the fingers 150 points left and 60 up. The checks ask only for
    // more than 100 and 40, which leaves room for the distance a pan needs before it begins.
    constexpr int frames = 15;
    drag(c.fingers, {300, 300}, {-10, -4}, frames);
    settle();

    if (c.delegateGetsTheStroke) {
        EXPECT_EQ(delegate.count(QBTouchPhase::Began), static_cast<std::size_t>(c.fingers));
        // One moved event per finger per frame, so none of the stroke's points is dropped or
        // merged.
        EXPECT_EQ(delegate.count(QBTouchPhase::Moved), static_cast<std::size_t>(c.fingers * frames))
            << "every point of the stroke";
        EXPECT_EQ(delegate.count(QBTouchPhase::Ended), static_cast<std::size_t>(c.fingers));
        EXPECT_EQ(delegate.count(QBTouchPhase::Cancelled), 0u);
    } else {
        EXPECT_TRUE(delegate.entries.empty());
    }
    if (c.contentMoves) {
        EXPECT_GT(engine().contentOffset().x, before.x + 100.0) << "the content follows the fingers";
        EXPECT_GT(engine().contentOffset().y, before.y + 40.0);
    } else {
        EXPECT_EQ(engine().contentOffset(), before);
    }
    // A drag never changes the zoom, whoever handles it.
    EXPECT_EQ(engine().zoomScale(), 1.0);
}

// None always hands touches to the delegate, and Full never does. OneFinger pans with one finger
// and gives two fingers to the delegate; TwoFingers does the reverse.
INSTANTIATE_TEST_SUITE_P(
    Modes, RoutingTest,
    ::testing::Values(RoutingCase{"NoneOneFinger", QBNavigationMode::None, 1, true, false},
                      RoutingCase{"NoneTwoFingers", QBNavigationMode::None, 2, true, false},
                      RoutingCase{"FullOneFinger", QBNavigationMode::Full, 1, false, true},
                      RoutingCase{"FullTwoFingers", QBNavigationMode::Full, 2, false, true},
                      RoutingCase{"OneFingerOneFinger", QBNavigationMode::OneFinger, 1, false, true},
                      RoutingCase{"OneFingerTwoFingers", QBNavigationMode::OneFinger, 2, true, false},
                      RoutingCase{"TwoFingersOneFinger", QBNavigationMode::TwoFingers, 1, true, false},
                      RoutingCase{"TwoFingersTwoFingers", QBNavigationMode::TwoFingers, 2, false, true}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

// In None mode nothing can claim a touch, so the began reaches the delegate inside touchBegin with
// no hold.
TEST_F(NavigatorTest, WithoutNavigationTouchesArriveAtOnce)
{
    navigator.setNavigationMode(QBNavigationMode::None);
    source.touchBegin(nextFinger++, {100, 100}, clock.now());
    EXPECT_EQ(delegate.count(QBTouchPhase::Began), 1u);
    EXPECT_FALSE(navigator.arbiter().isDelayingTouches());
}

// In TwoFingers mode a press is held back because a second finger could still turn it into a pan.
// Once the hold runs out, the held points must reach the delegate in order: the history points
// before the motion's own location, and then later motions.
TEST_F(NavigatorTest, StrokePointsSurviveTheTouchDelayInOrder)
{
    navigator.setNavigationMode(QBNavigationMode::TwoFingers);
    std::vector<QBInputPoint> expected;
    source.pointerPress(QBPointerButton::Primary, {100, 100}, clock.now());
    EXPECT_TRUE(navigator.arbiter().isDelayingTouches()) << "two fingers may still come";

    // Four history points 2 ms apart, all earlier than the motion delivered after the 10 ms skip.
    std::vector<QBTimedPoint> history;
    for (int i = 1; i <= 4; ++i) {
        history.push_back({{100.0 + 3 * i, 100.0 + i}, clock.now() + 0.002 * i});
        expected.push_back(history.back().location);
    }
    clock.skip(0.01);
    source.pointerMotion({115, 105}, clock.now(), history);
    expected.push_back({115, 105});
    clock.advance(0.3);  // the delay runs out on a frame
    EXPECT_FALSE(navigator.arbiter().isDelayingTouches());
    for (int i = 1; i <= 3; ++i) {
        clock.step();
        source.pointerMotion({115.0 + 7 * i, 105}, clock.now());
        expected.push_back({115.0 + 7 * i, 105});
    }
    source.pointerRelease(QBPointerButton::Primary, expected.back(), clock.now());

    // Began is counted separately, so the moved list is the four history points, the held motion
    // and the three later motions.
    EXPECT_EQ(delegate.locations(QBTouchPhase::Moved), expected);
    EXPECT_EQ(delegate.count(QBTouchPhase::Ended), 1u);
}

TEST_F(NavigatorTest, SecondFingerJoiningAStrokeTurnsItIntoAPan)
{
    navigator.setNavigationMode(QBNavigationMode::TwoFingers);
    zoomInToTheMiddle();
    const QBInputPoint before = engine().contentOffset();

    const std::uintptr_t first = nextFinger++;
    source.touchBegin(first, {300, 300}, clock.now());
    // The first finger goes from x 300 to 340 on its own, long enough to be delivered to the tool
    // as a stroke.
    for (int f = 1; f <= 20; ++f) {  // a third of a second of stroke
        clock.step();
        source.touchUpdate(first, {300.0 + 2 * f, 300}, clock.now());
        source.flush();
    }
    ASSERT_EQ(delegate.count(QBTouchPhase::Began), 1u) << "the stroke was the tool's";

    const std::uintptr_t second = nextFinger++;
    source.touchBegin(second, {400, 300}, clock.now());
    // Both fingers then move 10 points left per frame for ten frames, 100 points in all, which
    // should become a pan.
    for (int f = 1; f <= 10; ++f) {
        clock.step();
        source.touchUpdate(first, {340.0 - 10 * f, 300}, clock.now());
        source.touchUpdate(second, {400.0 - 10 * f, 300}, clock.now());
        source.flush();
    }
    source.touchEnd(first, {240, 300}, clock.now());
    source.touchEnd(second, {300, 300}, clock.now());
    settle();

    EXPECT_EQ(delegate.count(QBTouchPhase::Cancelled), 1u) << "the stroke is withdrawn";
    EXPECT_EQ(delegate.count(QBTouchPhase::Ended), 0u);
    // Began is still one, so the tool only ever saw the first finger.
    EXPECT_EQ(delegate.count(QBTouchPhase::Began), 1u) << "the second finger never reaches the tool";
    // The cancel is the stroke's only finishing event; no ended follows it.
    EXPECT_TRUE(delegate.everyTouchFinishedOnce());
    EXPECT_GT(engine().contentOffset().x, before.x + 50.0);
}

// Full mode gives every touch to the navigator, so even a short still tap is withheld from the
// delegate.
TEST_F(NavigatorTest, FullNavigationKeepsEvenTapsFromTheDelegate)
{
    navigator.setNavigationMode(QBNavigationMode::Full);
    tapAt({100, 100});
    settle();
    EXPECT_TRUE(delegate.entries.empty());
}

// ----- double tap -----

TEST_F(NavigatorTest, DoubleTapCyclesThroughTheZoomLevels)
{
    navigator.setNavigationMode(QBNavigationMode::Full);
    const QBDoubleTapLevels& levels = navigator.doubleTapLevels();
    // 0.512 is 1024 / 2000, the width ratio, which is smaller than the height ratio 768 / 1000.
    const double fit = engine().minimumZoomScale();
    ASSERT_DOUBLE_EQ(fit, 0.512);

    // The first double tap goes to level 1, the second to level 2, and the third returns to the
    // fit. The asserts below pin these levels at three and nine times the fit.
    const double expected[] = {levels.scaleForLevel(fit, 1), levels.scaleForLevel(fit, 2), fit};
    for (double zoom : expected) {
        doubleTapAt({512, 384});
        // The zoom is animated, not jumped, as soon as the second tap is handled.
        EXPECT_TRUE(engine().isAnimating());
        settle();
        // Exact equality: once settled, the animation has landed precisely on the level.
        EXPECT_EQ(engine().zoomScale(), zoom);
    }
    EXPECT_DOUBLE_EQ(expected[0], 1.536);
    EXPECT_DOUBLE_EQ(expected[1], 4.608);
}

TEST_F(NavigatorTest, DoubleTapCentresTheTappedPoint)
{
    navigator.setNavigationMode(QBNavigationMode::Full);
    // The content point under the tap is read before zooming, while the zoom is still the fit.
    const QBInputPoint tapped = engine().contentPointAtViewPoint({600, 400});
    doubleTapAt({600, 400});
    settle();
    const QBInputPoint centre = engine().visibleContentRect().center();
    // After the zoom, that content point lies in the centre of the visible rect.
    EXPECT_NEAR(centre.x, tapped.x, 1e-6);
    EXPECT_NEAR(centre.y, tapped.y, 1e-6);
}

TEST_F(NavigatorTest, DoubleTapAfterAPinchGoesBackToTheFit)
{
    navigator.setNavigationMode(QBNavigationMode::Full);
    // A wheel zoom to 0.512 * 1.3 = 0.6656 puts the zoom off every level, and the double tap then
    // returns to the fit rather than going to the next level.
    source.zoomBy(1.3, {512, 384}, clock.now());
    settle();
    ASSERT_NEAR(engine().zoomScale(), 0.512 * 1.3, 1e-12);
    clock.advance(0.5);
    doubleTapAt({512, 384});
    settle();
    EXPECT_EQ(engine().zoomScale(), engine().minimumZoomScale());
}

// In OneFinger mode the first tap of a pair has already gone to the tool as a one-finger touch.
// Only the second tap, which completes the double tap, is withheld.
TEST_F(NavigatorTest, DoubleTapInOneFingerModeHidesOnlyTheSecondTapFromTheTool)
{
    navigator.setNavigationMode(QBNavigationMode::OneFinger);
    doubleTapAt({512, 384});
    settle();
    EXPECT_GT(engine().zoomScale(), engine().minimumZoomScale());
    EXPECT_EQ(delegate.count(QBTouchPhase::Began), 1u);
    EXPECT_EQ(delegate.count(QBTouchPhase::Ended), 1u);
    EXPECT_TRUE(delegate.everyTouchFinishedOnce());
}

// Also used as the generated test name.
struct DoubleTapOffCase {
    const char* name;
    QBNavigationMode mode;
    bool doubleTapOnFullNavigation;
};

class DoubleTapOffTest : public NavigatorTest, public ::testing::WithParamInterface<DoubleTapOffCase> {};

TEST_P(DoubleTapOffTest, DoubleTapDoesNotZoom)
{
    // Set before the mode, so the switch is already off when Full mode starts.
    navigator.setDoubleTapOnFullNavigation(GetParam().doubleTapOnFullNavigation);
    navigator.setNavigationMode(GetParam().mode);
    doubleTapAt({512, 384});
    settle();
    EXPECT_EQ(engine().zoomScale(), engine().minimumZoomScale());
}

// The zoom stays at the fit for None, for TwoFingers, and for Full with double tap switched off.
INSTANTIATE_TEST_SUITE_P(Modes, DoubleTapOffTest,
                         ::testing::Values(DoubleTapOffCase{"None", QBNavigationMode::None, true},
                                           DoubleTapOffCase{"FullSwitchedOff", QBNavigationMode::Full, false},
                                           DoubleTapOffCase{"TwoFingers", QBNavigationMode::TwoFingers, true}),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

// ----- cancellation -----

TEST_F(NavigatorTest, CancelledPanLetsTheContentBounceBackIntoBounds)
{
    navigator.setNavigationMode(QBNavigationMode::Full);
    // Offset x 0 is the left edge. Dragging right by 20 points per frame for 10 frames pulls the
    // content past it to a negative offset, and the fingers stay down.
    engine().restore(1.0, {0, 116});
    const auto fingers = drag(1, {300, 300}, {20, 0}, 10, false);  // pulls the left edge in
    ASSERT_TRUE(engine().isDragging());
    ASSERT_LT(engine().contentOffset().x, 0.0);

    // The cancel ends the drag at once. The settling frames that follow bring the offset back to
    // exactly 0, and the pan recogniser is back in Possible for the next gesture.
    source.touchCancel(fingers[0], clock.now());
    EXPECT_FALSE(engine().isDragging());
    settle();
    EXPECT_DOUBLE_EQ(engine().contentOffset().x, 0.0);
    EXPECT_EQ(navigator.panRecognizer().state(), QBGestureState::Possible);
}

TEST_F(NavigatorTest, CancelledPinchSpringsBackIntoTheZoomLimits)
{
    navigator.setNavigationMode(QBNavigationMode::Full);
    // The two fingers start 100 points apart around the view centre.
    const std::uintptr_t a = nextFinger++;
    const std::uintptr_t b = nextFinger++;
    source.touchBegin(a, {462, 384}, clock.now());
    source.touchBegin(b, {562, 384}, clock.now());
    // Each finger moves 4 points toward the other per frame, so after 10 frames they are 20 points
    // apart, a fifth of the starting spread.
    for (int f = 1; f <= 10; ++f) {  // pinch together: below the fitted zoom
        clock.step();
        source.touchUpdate(a, {462.0 + 4 * f, 384}, clock.now());
        source.touchUpdate(b, {562.0 - 4 * f, 384}, clock.now());
        source.flush();
    }
    ASSERT_TRUE(engine().isZooming());
    ASSERT_LT(engine().zoomScale(), engine().minimumZoomScale());
    // cancelAll ends the pinch and any drag at once, and the settling frames spring the zoom back
    // to the fit.
    source.cancelAll(clock.now());
    EXPECT_FALSE(engine().isZooming());
    EXPECT_FALSE(engine().isDragging());
    settle();
    EXPECT_DOUBLE_EQ(engine().zoomScale(), engine().minimumZoomScale());
}

TEST_F(NavigatorTest, CancelledStrokeIsCancelledForTheToolExactlyOnce)
{
    navigator.setNavigationMode(QBNavigationMode::TwoFingers);
    // Twenty frames of 3 points in TwoFingers mode: the single finger is a stroke and reaches the
    // tool.
    const auto fingers = drag(1, {300, 300}, {3, 0}, 20, false);
    ASSERT_EQ(delegate.count(QBTouchPhase::Began), 1u);
    source.touchCancel(fingers[0], clock.now());
    settle();
    EXPECT_EQ(delegate.count(QBTouchPhase::Cancelled), 1u);
    EXPECT_EQ(delegate.count(QBTouchPhase::Ended), 0u);
    EXPECT_TRUE(delegate.everyTouchFinishedOnce());
}

TEST_F(NavigatorTest, TwoFingersInOneFingerModePauseThePanUntilTheyLift)
{
    // Two fingers 60 points apart, held still and kept down for one frame.
    navigator.setNavigationMode(QBNavigationMode::OneFinger);
    zoomInToTheMiddle();
    const auto fingers = drag(2, {300, 300}, {0, 0}, 1, false);
    // The pan stays disabled until the last of the two fingers has lifted, not just the first.
    EXPECT_FALSE(navigator.panRecognizer().isEnabled());
    source.touchEnd(fingers[0], {300, 300}, clock.now());
    EXPECT_FALSE(navigator.panRecognizer().isEnabled());
    source.touchEnd(fingers[1], {360, 300}, clock.now());
    EXPECT_TRUE(navigator.panRecognizer().isEnabled());

    const QBInputPoint before = engine().contentOffset();
    // After that, a single-finger drag of 100 points pans again.
    drag(1, {300, 300}, {-10, 0}, 10);
    settle();
    EXPECT_GT(engine().contentOffset().x, before.x + 50.0);
}

TEST_F(NavigatorTest, SwitchingToFullNavigationMidStrokeCancelsTheStroke)
{
    navigator.setNavigationMode(QBNavigationMode::None);
    const auto fingers = drag(1, {300, 300}, {3, 0}, 5, false);
    ASSERT_EQ(delegate.count(QBTouchPhase::Began), 1u);
    // The mode change itself cancels the stroke the tool already holds.
    navigator.setNavigationMode(QBNavigationMode::Full);
    EXPECT_EQ(delegate.count(QBTouchPhase::Cancelled), 1u);
    // The later end of the same finger must not reach the tool as a second finishing event.
    source.touchEnd(fingers[0], {315, 300}, clock.now());
    EXPECT_TRUE(delegate.everyTouchFinishedOnce());
}

// ----- touchpad and wheel -----

struct IndirectCase {
    // Also used as the generated test name.
    const char* name;
    QBNavigationMode mode;
    bool scrolls;
    bool zooms;
};

class IndirectTest : public NavigatorTest, public ::testing::WithParamInterface<IndirectCase> {};

TEST_P(IndirectTest, ScrollAndWheelZoomFollowTheMode)
{
    const IndirectCase& c = GetParam();
    navigator.setNavigationMode(c.mode);
    zoomInToTheMiddle();
    const QBInputPoint before = engine().contentOffset();

    // Five scroll steps of 8 points, one per frame, 40 points downward in all.
    for (int i = 0; i < 5; ++i) {
        clock.step();
        source.scrollBy({0, 8}, {500, 300}, clock.now());
    }
    clock.advance(0.2);
    // 0.2 s pass before the scroll ends, so the release has no speed left to coast on.
    source.scrollEnd(clock.now());
    settle();
    if (c.scrolls) {
        // Offset y must grow by at least the 40 points scrolled, with rounding allowed.
        EXPECT_GE(engine().contentOffset().y, before.y + 40.0 - 1e-9) << "scrolling down shows what lies below";
    } else {
        EXPECT_EQ(engine().contentOffset(), before);
    }

    const QBInputPoint pointer{300, 250};
    const QBInputPoint under = engine().contentPointAtViewPoint(pointer);
    // Starts from zoom 1, so an applied zoom comes out at exactly 1.25.
    source.zoomBy(1.25, pointer, clock.now());
    settle();
    if (c.zooms) {
        // The content point under the pointer must not move when the zoom is applied.
        EXPECT_DOUBLE_EQ(engine().zoomScale(), 1.25);
        const QBInputPoint now = engine().contentPointAtViewPoint(pointer);
        EXPECT_NEAR(now.x, under.x, 1e-9) << "the point under the pointer stays there";
        EXPECT_NEAR(now.y, under.y, 1e-9);
    } else {
        EXPECT_EQ(engine().zoomScale(), 1.0);
    }
    // Touchpad scrolling and wheel zoom never reach the delegate in any mode.
    EXPECT_TRUE(delegate.entries.empty());
}

// OneFinger scrolls but ignores wheel zoom, and None ignores both.
INSTANTIATE_TEST_SUITE_P(Modes, IndirectTest,
                         ::testing::Values(IndirectCase{"None", QBNavigationMode::None, false, false},
                                           IndirectCase{"Full", QBNavigationMode::Full, true, true},
                                           IndirectCase{"OneFinger", QBNavigationMode::OneFinger, true, false},
                                           IndirectCase{"TwoFingers", QBNavigationMode::TwoFingers, true, true}),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

TEST_F(NavigatorTest, FastTouchpadFlickCoastsAfterTheFingersLift)
{
    navigator.setNavigationMode(QBNavigationMode::Full);
    zoomInToTheMiddle();
    for (int i = 0; i < 6; ++i) {
        clock.step();
        // Six frames of 30 points at 60 frames per second.
        source.scrollBy({30, 0}, {500, 300}, clock.now());  // 1800 points/s
    }
    // The scroll ends right after the last step, with no rest, so the release is fast.
    source.scrollEnd(clock.now());
    const double released = engine().contentOffset().x;
    EXPECT_TRUE(engine().isDecelerating());
    settle();
    // Coasting after the release carries the content more than 100 further points.
    EXPECT_GT(engine().contentOffset().x, released + 100.0);
}

}  // namespace
