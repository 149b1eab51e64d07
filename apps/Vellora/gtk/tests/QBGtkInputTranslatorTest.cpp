// What the canvas's raw GTK input becomes: the translation from event fields to
// touches and navigation events, checked without a display.
#include "apps/Vellora/gtk/QBGtkInputTranslator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// Stands in for the canvas. It records, in order, every touch and indirect event the source
// delivers, so tests can check the batches one by one.
struct Recorder : QBInputSink {
    std::vector<QBTouchEvent> touches;
    std::vector<QBIndirectEvent> indirect;
    void handleTouchEvent(const QBTouchEvent& event) override { touches.push_back(event); }
    void handleIndirectEvent(const QBIndirectEvent& event) override { indirect.push_back(event); }

    // Every location a touch moved to, in order.
    std::vector<QBInputPoint> movedLocations() const
    {
        // All recorded batches are flattened, keeping only touches in the Moved phase; touches
        // that begin, end or stay still in the same batch are left out.
        std::vector<QBInputPoint> result;
        for (const auto& event : touches)
            for (const auto& touch : event.touchesWithPhase(QBTouchPhase::Moved))
                result.push_back(touch.location);
        return result;
    }
};

// Each test gets a fresh recorder, source and translator. The source holds the sink by reference
// and the translator holds the source, so they are declared in the order they must be built.
struct Fixture : ::testing::Test {
    Recorder sink;
    QBTouchSource source {sink};
    QBGtkInputTranslator translator {source};
    // The canvas sits below a 46-point header bar, inside a 12-point decoration margin.
    QBInputPoint origin {12, 58};
    // Every event is fed at this same frame-clock time, so the mapped times differ only by the
    // events' own spacing.
    double now = 100.0;

    bool feed(QBGtkInputEvent event)
    {
        const bool handled = translator.translate(event, origin, now);
        // flush hands what translate queued to the recorder, so the tests see the batches of each
        // fed event before the next one is fed.
        source.flush();
        return handled;
    }
    static QBGtkInputEvent make(QBGtkInputKind kind, QBInputPoint surfacePosition, std::uint32_t time)
    {
        QBGtkInputEvent event;
        event.kind = kind;
        event.position = surfacePosition;
        event.time = time;
        return event;
    }
    static QBGtkInputEvent button(QBGtkInputKind kind, unsigned number, QBInputPoint position, std::uint32_t time)
    {
        QBGtkInputEvent event = make(kind, position, time);
        event.button = number;
        return event;
    }
    static QBGtkInputEvent scroll(QBInputPoint delta, QBGtkScrollUnit unit, std::uint32_t time)
    {
        // The default surface position (212, 358), minus the origin (12, 58), is widget point
        // (200, 300), the location the scroll tests expect.
        QBGtkInputEvent event = make(QBGtkInputKind::Scroll, {212, 358}, time);
        event.scrollDelta = delta;
        event.scrollUnit = unit;
        return event;
    }
};

using MouseAsOneFinger = Fixture;

// The origin is subtracted from each position: the press at (112, 158) lands at (100, 100), and
// the motion at (132, 168) lands at (120, 110). The release must carry the begin's identifier, so
// the source sees the same finger end.
TEST_F(MouseAsOneFinger, PrimaryButtonStrokeBecomesOneTouchInWidgetCoordinates)
{
    EXPECT_TRUE(feed(button(QBGtkInputKind::ButtonPress, 1, {112, 158}, 5000)));
    EXPECT_TRUE(feed(make(QBGtkInputKind::Motion, {132, 168}, 5016)));
    EXPECT_TRUE(feed(button(QBGtkInputKind::ButtonRelease, 1, {132, 168}, 5032)));

    ASSERT_EQ(sink.touches.size(), 3u);
    ASSERT_EQ(sink.touches[0].touches.size(), 1u);
    const QBTouch& began = sink.touches[0].touches[0];
    EXPECT_EQ(began.phase, QBTouchPhase::Began);
    EXPECT_EQ(began.location, (QBInputPoint {100, 100}));
    EXPECT_EQ(sink.touches[1].touches[0].phase, QBTouchPhase::Moved);
    EXPECT_EQ(sink.touches[1].touches[0].location, (QBInputPoint {120, 110}));
    EXPECT_EQ(sink.touches[2].touches[0].phase, QBTouchPhase::Ended);
    EXPECT_EQ(sink.touches[2].touches[0].identifier, began.identifier);
}

TEST_F(MouseAsOneFinger, EveryMergedMotionPointBecomesAMoveOfItsOwnInOrder)
{
    feed(button(QBGtkInputKind::ButtonPress, 1, {112, 158}, 5000));
    QBGtkInputEvent motion = make(QBGtkInputKind::Motion, {152, 158}, 5040);
    // The history points at 5010, 5020 and 5030 come before the event itself at 5040. Each becomes
    // a Moved touch at x−12, y−58, giving x = 110, 120, 130, 140 on y = 100.
    motion.history = {{{122, 158}, 5010}, {{132, 158}, 5020}, {{142, 158}, 5030}};
    feed(motion);

    const std::vector<QBInputPoint> expected {{110, 100}, {120, 100}, {130, 100}, {140, 100}};
    EXPECT_EQ(sink.movedLocations(), expected);
    // The merged points keep their own times, before the event's.
    ASSERT_EQ(sink.touches.size(), 5u);
    // There are five batches: the press, then one per history point and one for the event. From
    // the second batch on, the timestamps are 10 ms apart, taken from the event times while now
    // stays at 100.
    for (size_t i = 2; i < sink.touches.size(); ++i)
        EXPECT_NEAR(sink.touches[i].timestamp - sink.touches[i - 1].timestamp, 0.010, 1e-9);
}

TEST_F(MouseAsOneFinger, HoveringIsNoTouch)
{
    // Motion with no button held is hover and produces no touch.
    feed(make(QBGtkInputKind::Motion, {152, 158}, 5040));
    EXPECT_TRUE(sink.touches.empty());
}

TEST_F(MouseAsOneFinger, SecondaryAndMiddleButtonsAreTwoFingersThatPanTogether)
{
    // Buttons 2 and 3 each begin two touches. The drag from y 158 to 178 moves both to y 120 (178
    // − 58), and the release ends both, so no touch is left before the next button's round.
    for (unsigned number : {2u, 3u}) {
        sink.touches.clear();
        feed(button(QBGtkInputKind::ButtonPress, number, {112, 158}, 5000));
        feed(make(QBGtkInputKind::Motion, {112, 178}, 5016));
        feed(button(QBGtkInputKind::ButtonRelease, number, {112, 178}, 5032));
        ASSERT_FALSE(sink.touches.empty()) << "button " << number;
        EXPECT_EQ(sink.touches.front().touches.size(), 2u) << "button " << number;
        const auto moved = sink.touches[1].touchesWithPhase(QBTouchPhase::Moved);
        ASSERT_EQ(moved.size(), 2u);
        EXPECT_EQ(moved[0].location.y, 120);
        EXPECT_EQ(moved[1].location.y, 120);
        EXPECT_EQ(source.activeTouchCount(), 0u);
    }
}

TEST_F(MouseAsOneFinger, OtherButtonsAreLeftToTheRestOfTheWindow)
{
    // Button 8 has no pointer-button mapping, so translate returns false and the event is left to
    // propagate to the rest of the window.
    EXPECT_FALSE(feed(button(QBGtkInputKind::ButtonPress, 8, {112, 158}, 5000)));
    EXPECT_TRUE(sink.touches.empty());
}

using TouchScreen = Fixture;

TEST_F(TouchScreen, SequencesAreFingersAndTheirPointerEmulationIsIgnored)
{
    QBGtkInputEvent first = make(QBGtkInputKind::TouchBegin, {112, 158}, 5000);
    first.sequence = 0x10;
    QBGtkInputEvent second = make(QBGtkInputKind::TouchBegin, {212, 158}, 5004);
    second.sequence = 0x20;
    QBGtkInputEvent emulatedPress = button(QBGtkInputKind::ButtonPress, 1, {112, 158}, 5000);
    emulatedPress.pointerEmulated = true;
    QBGtkInputEvent emulatedMotion = make(QBGtkInputKind::Motion, {112, 168}, 5016);
    emulatedMotion.pointerEmulated = true;

    EXPECT_TRUE(feed(first));
    // The emulated press and motion are refused (false). They neither add a third touch nor move
    // one, so the only move is the TouchUpdate's (112, 168) → (100, 110).
    EXPECT_FALSE(feed(emulatedPress));
    EXPECT_TRUE(feed(second));
    EXPECT_FALSE(feed(emulatedMotion));
    EXPECT_EQ(source.activeTouchCount(), 2u);

    QBGtkInputEvent moveFirst = make(QBGtkInputKind::TouchUpdate, {112, 168}, 5016);
    moveFirst.sequence = 0x10;
    QBGtkInputEvent endSecond = make(QBGtkInputKind::TouchEnd, {212, 158}, 5032);
    endSecond.sequence = 0x20;
    QBGtkInputEvent cancelFirst = make(QBGtkInputKind::TouchCancel, {0, 0}, 5048);
    cancelFirst.sequence = 0x10;
    feed(moveFirst);
    feed(endSecond);
    feed(cancelFirst);

    EXPECT_EQ(sink.movedLocations(), (std::vector<QBInputPoint> {{100, 110}}));
    EXPECT_EQ(source.activeTouchCount(), 0u);
    ASSERT_FALSE(sink.touches.empty());
    // The cancel is fed at (0, 0), yet the cancelled touch keeps its last location (100, 110).
    const auto cancelled = sink.touches.back().touchesWithPhase(QBTouchPhase::Cancelled);
    ASSERT_EQ(cancelled.size(), 1u);
    EXPECT_EQ(cancelled[0].location, (QBInputPoint {100, 110}));
}

TEST_F(TouchScreen, ABrokenGrabCancelsEveryTouch)
{
    QBGtkInputEvent touch = make(QBGtkInputKind::TouchBegin, {112, 158}, 5000);
    touch.sequence = 0x10;
    feed(touch);
    // One touch sequence and one primary-button finger are active when GrabBroken arrives, and
    // both are cancelled in the same batch.
    feed(button(QBGtkInputKind::ButtonPress, 1, {212, 158}, 5001));
    feed(make(QBGtkInputKind::GrabBroken, {0, 0}, 5002));
    EXPECT_EQ(source.activeTouchCount(), 0u);
    ASSERT_FALSE(sink.touches.empty());
    EXPECT_EQ(sink.touches.back().touchesWithPhase(QBTouchPhase::Cancelled).size(), 2u);
}

using ScrollingAndZooming = Fixture;

TEST_F(ScrollingAndZooming, WheelClicksScrollAndShiftTurnsThemSideways)
{
    struct Case {
        QBInputPoint clicks;
        bool shift;
        QBInputPoint expectedDelta;
    };
    // One wheel click is 48 pixels, the same figure as kSurfacePixelsPerWheelStep. One click down
    // gives (0, 48), −2 gives (0, −96) and a quarter click gives (0, 12); shift moves the y clicks
    // onto x. Each wheel event is a whole Begin, Scroll, End sequence of its own.
    const Case cases[] = {
        {{0, 1}, false, {0, 48}},    // towards the user: further down the picture
        {{0, -2}, false, {0, -96}},
        {{0, 1}, true, {48, 0}},
        {{-1, 0}, false, {-48, 0}},
        {{0, 0.25}, false, {0, 12}}, // a high-resolution wheel's fraction of a click
    };
    for (const Case& c : cases) {
        sink.indirect.clear();
        QBGtkInputEvent event = scroll(c.clicks, QBGtkScrollUnit::Wheel, 6000);
        event.shift = c.shift;
        EXPECT_TRUE(feed(event));
        ASSERT_EQ(sink.indirect.size(), 3u);
        EXPECT_EQ(sink.indirect[0].phase, QBIndirectPhase::Begin);
        EXPECT_EQ(sink.indirect[1].kind, QBIndirectKind::Scroll);
        EXPECT_EQ(sink.indirect[1].delta, c.expectedDelta) << c.clicks.x << "," << c.clicks.y << " shift " << c.shift;
        EXPECT_EQ(sink.indirect[1].location, (QBInputPoint {200, 300}));
        EXPECT_EQ(sink.indirect[2].phase, QBIndirectPhase::End);
    }
}

TEST_F(ScrollingAndZooming, TouchpadScrollingIsOneSequenceUntilTheFingersLift)
{
    // Surface deltas pass through unscaled, and the sequence stays open between events: Begin, (3,
    // 4), (1, 2), then End only when scrollStop arrives. The stop's zero delta adds no Scroll
    // event, hence four events in all.
    feed(scroll({3, 4}, QBGtkScrollUnit::Surface, 6000));
    feed(scroll({1, 2}, QBGtkScrollUnit::Surface, 6010));
    QBGtkInputEvent stop = scroll({0, 0}, QBGtkScrollUnit::Surface, 6020);
    stop.scrollStop = true;
    feed(stop);

    ASSERT_EQ(sink.indirect.size(), 4u);
    EXPECT_EQ(sink.indirect[0].phase, QBIndirectPhase::Begin);
    EXPECT_EQ(sink.indirect[1].delta, (QBInputPoint {3, 4}));
    EXPECT_EQ(sink.indirect[2].delta, (QBInputPoint {1, 2}));
    EXPECT_EQ(sink.indirect[3].phase, QBIndirectPhase::End);
}

TEST_F(ScrollingAndZooming, CtrlWheelZoomsAboutThePointerAwayFromTheUserIsIn)
{
    struct Case {
        QBInputPoint delta;
        QBGtkScrollUnit unit;
        bool zoomsIn;
        double steps;
    };
    // With ctrl, each wheel step zooms by a factor of 1.1. One click away from the user scales by
    // 1.1 (in), and +2 clicks by 1/1.21 (out). −96 surface pixels are 96/48 = 2 steps, so 1.21 in.
    const Case cases[] = {
        {{0, -1}, QBGtkScrollUnit::Wheel, true, 1},
        {{0, 2}, QBGtkScrollUnit::Wheel, false, 2},
        {{0, -96}, QBGtkScrollUnit::Surface, true, 2},
    };
    for (const Case& c : cases) {
        sink.indirect.clear();
        QBGtkInputEvent event = scroll(c.delta, c.unit, 6000);
        event.control = true;
        EXPECT_TRUE(feed(event));
        ASSERT_EQ(sink.indirect.size(), 3u);
        for (const auto& e : sink.indirect) {
            EXPECT_EQ(e.kind, QBIndirectKind::Pinch);
            EXPECT_EQ(e.location, (QBInputPoint {200, 300}));
        }
        const double scale = sink.indirect[1].scale;
        EXPECT_EQ(scale > 1.0, c.zoomsIn) << "delta " << c.delta.y;
        EXPECT_NEAR(std::abs(std::log(scale)), c.steps * std::log(1.1), 1e-9);
    }
}

TEST_F(ScrollingAndZooming, ScrollsHappenWhereThePointerLastWasNotWhereAFingerIs)
{
    // The crossing at (412, 258) sets the pointer to widget point (400, 200). The finger at (100,
    // 100) does not move the pointer, so the ctrl-wheel, which has no position of its own, zooms
    // at (400, 200).
    feed(make(QBGtkInputKind::Crossing, {412, 258}, 5990));
    QBGtkInputEvent finger = make(QBGtkInputKind::TouchBegin, {100, 100}, 5995);
    finger.sequence = 0x30;
    feed(finger);
    finger.kind = QBGtkInputKind::TouchEnd;
    feed(finger);
    QBGtkInputEvent wheel = scroll({0, -1}, QBGtkScrollUnit::Wheel, 6000);
    wheel.control = true;
    wheel.hasPosition = false;
    wheel.position = {};
    feed(wheel);
    ASSERT_FALSE(sink.indirect.empty());
    EXPECT_EQ(sink.indirect.front().location, (QBInputPoint {400, 200}));

    sink.indirect.clear();
    // Hovering at (62, 78) moves the remembered pointer to (50, 20), so the same wheel event now
    // zooms there.
    feed(make(QBGtkInputKind::Motion, {62, 78}, 6100));  // hovering
    feed(wheel);
    ASSERT_FALSE(sink.indirect.empty());
    EXPECT_EQ(sink.indirect.front().location, (QBInputPoint {50, 20}));
}

TEST_F(ScrollingAndZooming, TouchpadPinchFollowsTheFingersCentre)
{
    // The pinch starts at the event's widget point (200, 300), and each update adds its pinchDelta
    // to the focal point: (10, −4) gives (210, 296), then (5, 0) gives (215, 296). The scale is
    // passed on as reported, relative to the start, not multiplied update by update.
    QBGtkInputEvent begin = make(QBGtkInputKind::PinchBegin, {212, 358}, 7000);
    QBGtkInputEvent update = make(QBGtkInputKind::PinchUpdate, {212, 358}, 7016);
    update.pinchScale = 1.5;
    update.pinchDelta = {10, -4};
    QBGtkInputEvent again = update;
    again.pinchScale = 2.0;
    again.pinchDelta = {5, 0};
    EXPECT_TRUE(feed(begin));
    feed(update);
    feed(again);
    feed(make(QBGtkInputKind::PinchEnd, {212, 358}, 7048));

    ASSERT_EQ(sink.indirect.size(), 4u);
    EXPECT_EQ(sink.indirect[0].phase, QBIndirectPhase::Begin);
    EXPECT_EQ(sink.indirect[0].location, (QBInputPoint {200, 300}));
    EXPECT_EQ(sink.indirect[1].scale, 1.5);
    EXPECT_EQ(sink.indirect[1].location, (QBInputPoint {210, 296}));
    EXPECT_EQ(sink.indirect[2].scale, 2.0);
    EXPECT_EQ(sink.indirect[2].location, (QBInputPoint {215, 296}));
    EXPECT_EQ(sink.indirect[3].phase, QBIndirectPhase::End);
    EXPECT_TRUE(sink.touches.empty());
}

TEST(QBEventClock, KeepsTheSpacingOfABatchDeliveredLateAndNeverRunsAhead)
{
    QBEventClock clock;
    // A press delivered at once (2 ms after it happened) ...
    const double press = clock.secondsForEvent(1000, 10.002);
    EXPECT_NEAR(press, 10.002, 1e-9);
    // ... then three motions 10 ms apart, delivered together while a frame was drawn.
    const double a = clock.secondsForEvent(1040, 10.100);
    const double b = clock.secondsForEvent(1050, 10.100);
    const double c = clock.secondsForEvent(1060, 10.100);
    EXPECT_NEAR(a - press, 0.040, 1e-9);
    EXPECT_NEAR(b - a, 0.010, 1e-9);
    EXPECT_NEAR(c - b, 0.010, 1e-9);
    EXPECT_LE(c, 10.100);
    // Points merged into an event lie before it by their own spacing.
    EXPECT_NEAR(clock.secondsForHistory(1055, c, 1060), c - 0.005, 1e-9);
    // A history time after its event (a confused platform) is not after the event.
    EXPECT_LE(clock.secondsForHistory(1065, c, 1060), c);
}

TEST(QBEventClock, ALateFirstBatchNeverLandsAfterItsDelivery)
{
    QBEventClock clock;
    // All three are delivered at 10.080. The offset shrinks from 9.080 to 9.070 to 9.060, so each
    // maps exactly to 10.080. Then 1100 at 10.101 sets it to 9.001, and 1110 delivered at 10.200
    // maps to 1.110 + 9.001 = 10.111.
    for (std::uint32_t time : {1000u, 1010u, 1020u})
        EXPECT_LE(clock.secondsForEvent(time, 10.080), 10.080);
    // Once an event arrives promptly the offset is right and stays so.
    EXPECT_NEAR(clock.secondsForEvent(1100, 10.101), 10.101, 1e-9);
    EXPECT_NEAR(clock.secondsForEvent(1110, 10.200), 10.111, 1e-9);
}

TEST(QBEventClock, SurvivesTheThirtyTwoBitWrapAndUnknownTimes)
{
    QBEventClock clock;
    // 0xFFFFFFF0 to 0x10 spans 32 ms across the wrap (16 before it, 16 after). Unwrapping keeps
    // the difference positive; time 0 means unknown and maps to now itself.
    const double before = clock.secondsForEvent(0xFFFFFFF0u, 50.0);
    const double after = clock.secondsForEvent(0x00000010u, 50.032);
    EXPECT_NEAR(after - before, 0.032, 1e-9);
    EXPECT_EQ(clock.secondsForEvent(0, 77.0), 77.0);
}

TEST(QBEventClock, LearnsAgainWhenTheDisplayClockJumpsBack)
{
    QBEventClock clock;
    clock.secondsForEvent(500000, 20.0);
    // The display server's clock restarted: times far in the past of delivery.
    const double restarted = clock.secondsForEvent(10, 40.0);
    EXPECT_NEAR(restarted, 40.0, 1e-9);
    EXPECT_NEAR(clock.secondsForEvent(26, 40.016) - restarted, 0.016, 1e-9);
}

}  // namespace
