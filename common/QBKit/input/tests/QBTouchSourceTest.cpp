/*
 * Drives QBTouchSource with raw pointer, touch-screen, wheel and pinch input and inspects what it
 * emits into a QBRecordingSink. The mouse becomes one synthetic finger, or two for the secondary
 * button; platform touch sequences become separate fingers; scroll and zoom input become indirect
 * Begin/Update/End events. Touch updates are gathered until flush() or a lift sends them, so tests
 * flush before counting. Coalesced motion history, tap counting and cancelAll are checked against
 * exact event counts and phases.
 */
#include "common/QBKit/input/tests/QBInputTestSupport.h"
#include "common/QBKit/input/QBTouchSource.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

class TouchSourceTest : public ::testing::Test {
protected:
    QBRecordingSink sink;
    // Declared after sink, so sink is already constructed when source is given it.
    QBTouchSource source{sink};

    // Records a failure unless the event carries exactly one touch, then returns its first touch.
    const QBTouch& only(const QBTouchEvent& event)
    {
        EXPECT_EQ(event.touches.size(), 1u);
        return event.touches.front();
    }
};

// ----- the mouse as one finger -----

TEST_F(TouchSourceTest, EveryMotionHistoryPointArrivesAsAMovedTouchInOrder)
{
    // Four history points plus the final position should give five Moved touches, each with its
    // own timestamp.
    source.pointerPress(QBPointerButton::Primary, {10, 10}, 1.0);
    const std::vector<QBTimedPoint> history{{{12, 11}, 1.001}, {{15, 13}, 1.002}, {{19, 16}, 1.003},
                                            {{24, 20}, 1.004}};
    source.pointerMotion({30, 25}, 1.005, history);
    source.pointerRelease(QBPointerButton::Primary, {30, 25}, 1.010);

    std::vector<QBInputPoint> expected{{12, 11}, {15, 13}, {19, 16}, {24, 20}, {30, 25}};
    std::vector<QBInputPoint> moved;
    std::vector<double> times;
    // Starts at the press location, so the first moved touch must continue from the press.
    QBInputPoint previous{10, 10};
    for (const QBTouchEvent& event : sink.touchEvents) {
        const QBTouch& touch = only(event);
        if (touch.phase == QBTouchPhase::Moved) {
            EXPECT_EQ(touch.previousLocation, previous) << "each point continues from the one before";
            previous = touch.location;
            moved.push_back(touch.location);
            times.push_back(event.timestamp);
        }
    }
    EXPECT_EQ(moved, expected);
    EXPECT_EQ(times, (std::vector<double>{1.001, 1.002, 1.003, 1.004, 1.005}));
    ASSERT_FALSE(sink.touchEvents.empty());
    EXPECT_EQ(sink.touchEvents.front().touches.front().phase, QBTouchPhase::Began);
    EXPECT_EQ(sink.touchEvents.back().touches.front().phase, QBTouchPhase::Ended);
}

TEST_F(TouchSourceTest, ReleaseAtANewPlaceIsAStrokePointToo)
{
    source.pointerPress(QBPointerButton::Primary, {10, 10}, 0.0);
    // Releasing 30 points from the press gives Began, Moved to (40, 10), then Ended: three events.
    source.pointerRelease(QBPointerButton::Primary, {40, 10}, 0.1);

    ASSERT_EQ(sink.touchEvents.size(), 3u);
    EXPECT_EQ(only(sink.touchEvents[1]).phase, QBTouchPhase::Moved);
    EXPECT_EQ(only(sink.touchEvents[1]).location, (QBInputPoint{40, 10}));
    EXPECT_EQ(only(sink.touchEvents[2]).phase, QBTouchPhase::Ended);
}

TEST_F(TouchSourceTest, HoverAndForeignButtonReleasesAreNotTouches)
{
    // Motion with no button down emits nothing; only the primary press yields an event.
    source.pointerMotion({5, 5}, 0.0);
    source.pointerPress(QBPointerButton::Primary, {10, 10}, 0.1);
    source.pointerPress(QBPointerButton::Secondary, {10, 10}, 0.15);  // ignored while the first is down
    source.pointerRelease(QBPointerButton::Secondary, {10, 10}, 0.2);
    EXPECT_EQ(sink.touchEvents.size(), 1u);
    EXPECT_EQ(source.activeTouchCount(), 1u);
}

// ----- touch-screen sequences -----

TEST_F(TouchSourceTest, SequencesAreSeparateFingersAndUnchangedOnesAreStationary)
{
    source.touchBegin(0xA, {100, 100}, 0.0);
    source.touchBegin(0xB, {200, 100}, 0.01);
    source.touchUpdate(0xA, {110, 100}, 0.02);
    source.touchEnd(0xB, {200, 100}, 0.03);

    // Four events: A begins, B begins with A stationary, A's gathered move sent by B's lift, then
    // B ends.
    ASSERT_EQ(sink.touchEvents.size(), 4u);
    const QBTouchEvent& second = sink.touchEvents[1];
    ASSERT_EQ(second.touches.size(), 2u);
    // Emitted identifiers are read from the events rather than assumed equal to the platform ids
    // 0xA and 0xB.
    const std::uint64_t a = sink.touchEvents[0].touches[0].identifier;
    const QBTouch* b = nullptr;
    for (const QBTouch& t : second.touches) {
        if (t.identifier == a) {
            EXPECT_EQ(t.phase, QBTouchPhase::Stationary);
        } else {
            b = &t;
        }
    }
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->phase, QBTouchPhase::Began);

    const QBTouchEvent& move = sink.touchEvents[2];
    ASSERT_NE(move.touchWithIdentifier(a), nullptr);
    EXPECT_EQ(move.touchWithIdentifier(a)->phase, QBTouchPhase::Moved);
    EXPECT_EQ(move.touchWithIdentifier(b->identifier)->phase, QBTouchPhase::Stationary);

    // After B lifts, only A counts as active.
    EXPECT_EQ(sink.touchEvents[3].activeTouchCount(), 1u);
    EXPECT_EQ(source.activeTouchCount(), 1u);
}

TEST_F(TouchSourceTest, CompressedTouchUpdatesAreExpandedLikeMouseMotion)
{
    source.touchBegin(1, {0, 0}, 0.0);
    const std::vector<QBTimedPoint> history{{{1, 0}, 0.001}, {{2, 0}, 0.002}};
    // Two history points plus the final one make three Moved events after the flush, four with the
    // Began.
    source.touchUpdate(1, {3, 0}, 0.003, history);
    source.flush();
    ASSERT_EQ(sink.touchEvents.size(), 4u);
    EXPECT_EQ(only(sink.touchEvents[3]).location, (QBInputPoint{3, 0}));
    EXPECT_EQ(only(sink.touchEvents[2]).location, (QBInputPoint{2, 0}));
}

TEST_F(TouchSourceTest, UpdatesOfDifferentFingersTravelTogether)
{
    source.touchBegin(1, {100, 100}, 0.0);
    source.touchBegin(2, {200, 100}, 0.0);
    sink.touchEvents.clear();

    source.touchUpdate(1, {90, 100}, 0.010);
    // Both updates wait in one gathered event, stamped with the later time, 0.011.
    source.touchUpdate(2, {210, 100}, 0.011);
    EXPECT_TRUE(sink.touchEvents.empty()) << "gathered until the frame's input is in";
    source.flush();
    ASSERT_EQ(sink.touchEvents.size(), 1u);
    EXPECT_EQ(sink.touchEvents[0].touchesWithPhase(QBTouchPhase::Moved).size(), 2u);
    EXPECT_DOUBLE_EQ(sink.touchEvents[0].timestamp, 0.011);

    // A finger that moves twice before a flush keeps both points; a lift sends what is gathered.
    source.touchUpdate(1, {80, 100}, 0.020);
    // Finger 1's two moves go out as separate events, sent by finger 2's lift, followed by the
    // Ended event: four in all.
    source.touchUpdate(1, {70, 100}, 0.021);
    source.touchEnd(2, {210, 100}, 0.022);
    ASSERT_EQ(sink.touchEvents.size(), 4u);
    EXPECT_EQ(sink.touchEvents[1].touchWithIdentifier(sink.touchEvents[0].touches[0].identifier)->location,
              (QBInputPoint{80, 100}));
    EXPECT_EQ(sink.touchEvents[2].touchesWithPhase(QBTouchPhase::Moved).front().location, (QBInputPoint{70, 100}));
    EXPECT_EQ(sink.touchEvents[3].touchesWithPhase(QBTouchPhase::Ended).size(), 1u);
}

TEST_F(TouchSourceTest, CancelAllCancelsEveryTouchAndOpenSequence)
{
    // One screen finger and the mouse finger give two Cancelled touches; the scroll and pinch
    // sequences each get one Cancel.
    source.touchBegin(1, {0, 0}, 0.0);
    source.pointerPress(QBPointerButton::Primary, {50, 50}, 0.0);
    source.scrollBy({0, 5}, {10, 10}, 0.0);
    source.pinchBegin({10, 10}, 0.0);
    source.cancelAll(0.1);

    ASSERT_FALSE(sink.touchEvents.empty());
    const QBTouchEvent& last = sink.touchEvents.back();
    EXPECT_EQ(last.touchesWithPhase(QBTouchPhase::Cancelled).size(), 2u);
    EXPECT_EQ(source.activeTouchCount(), 0u);
    int cancels = 0;
    for (const QBIndirectEvent& e : sink.indirectEvents) {
        cancels += e.phase == QBIndirectPhase::Cancel ? 1 : 0;
    }
    EXPECT_EQ(cancels, 2);
}

// ----- tap counting -----

struct TapCountCase {
    const char* name;
    double secondTapDelay;     // seconds after the first lift
    QBInputPoint secondTapAt;  // first tap at (100, 100)
    QBInputPoint firstLiftAt;  // where the first tap lifts
    unsigned expected;
};

class TapCountTest : public TouchSourceTest, public ::testing::WithParamInterface<TapCountCase> {};

TEST_P(TapCountTest, SecondTouchContinuesTheCountOnlyWhenQuickCloseAndStill)
{
    const TapCountCase& c = GetParam();
    source.touchBegin(1, {100, 100}, 0.0);
    source.touchEnd(1, c.firstLiftAt, 0.05);
    // The first tap lifts at 0.05 and the second begins secondTapDelay seconds after.
    source.touchBegin(2, c.secondTapAt, 0.05 + c.secondTapDelay);
    EXPECT_EQ(sink.touchEvents.back().touches.back().tapCount, c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TapCountTest,
    ::testing::Values(TapCountCase{"QuickAndClose", 0.2, {105, 102}, {100, 100}, 2u},
                      TapCountCase{"TooLate", 0.5, {100, 100}, {100, 100}, 1u},
                      TapCountCase{"TooFar", 0.1, {200, 100}, {100, 100}, 1u},
                      TapCountCase{"FirstWasADrag", 0.1, {100, 100}, {160, 100}, 1u}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

TEST_F(TouchSourceTest, ThirdQuickTapCountsThree)
{
    for (int i = 0; i < 3; ++i) {
        // Each tap begins 0.15 s after the previous lift, at the same spot, with a new identifier.
        source.touchBegin(static_cast<std::uintptr_t>(i + 1), {50, 50}, i * 0.2);
        source.touchEnd(static_cast<std::uintptr_t>(i + 1), {50, 50}, i * 0.2 + 0.05);
    }
    EXPECT_EQ(sink.touchEvents.back().touches.back().tapCount, 3u);
}

// ----- two fingers for mouse users -----

TEST_F(TouchSourceTest, SecondaryButtonDragIsTwoFingersMovingTogether)
{
    source.pointerPress(QBPointerButton::Secondary, {100, 100}, 0.0);
    source.pointerMotion({130, 90}, 0.05);
    source.pointerRelease(QBPointerButton::Secondary, {130, 90}, 0.1);

    ASSERT_EQ(sink.touchEvents.size(), 3u);
    const QBTouchEvent& down = sink.touchEvents[0];
    ASSERT_EQ(down.touchesWithPhase(QBTouchPhase::Began).size(), 2u);
    EXPECT_NE(down.touches[0].identifier, down.touches[1].identifier);
    // The two fingers start more than 10 points apart with the press point as their midpoint.
    EXPECT_GT(QBInputDistance(down.touches[0].location, down.touches[1].location), 10.0);
    EXPECT_EQ((down.touches[0].location + down.touches[1].location) / 2.0, (QBInputPoint{100, 100}));

    const QBTouchEvent& move = sink.touchEvents[1];
    ASSERT_EQ(move.touchesWithPhase(QBTouchPhase::Moved).size(), 2u);
    for (const QBTouch& t : move.touches) {
        // Both fingers move by the pointer's delta, (130 - 100, 90 - 100).
        EXPECT_EQ(t.location - t.previousLocation, (QBInputPoint{30, -10}));
    }
    EXPECT_EQ(sink.touchEvents[2].touchesWithPhase(QBTouchPhase::Ended).size(), 2u);
    EXPECT_EQ(source.activeTouchCount(), 0u);
}

// ----- pinch and scroll input -----

TEST_F(TouchSourceTest, WheelZoomStepIsACompletePinchAroundThePointer)
{
    // One wheel step away gives a factor above 1, and positive steps one below 1; each zoomBy call
    // emits its own Begin, Update and End.
    source.zoomBy(source.zoomFactorForWheelSteps(-1), {300, 200}, 0.0);
    ASSERT_EQ(sink.indirectEvents.size(), 3u);
    EXPECT_EQ(sink.indirectEvents[0].phase, QBIndirectPhase::Begin);
    EXPECT_EQ(sink.indirectEvents[1].phase, QBIndirectPhase::Update);
    EXPECT_GT(sink.indirectEvents[1].scale, 1.0) << "rolling the wheel away zooms in";
    EXPECT_EQ(sink.indirectEvents[1].location, (QBInputPoint{300, 200}));
    EXPECT_EQ(sink.indirectEvents[2].phase, QBIndirectPhase::End);
    for (const QBIndirectEvent& e : sink.indirectEvents) {
        EXPECT_EQ(e.kind, QBIndirectKind::Pinch);
    }
    EXPECT_LT(source.zoomFactorForWheelSteps(2), 1.0);
}

TEST_F(TouchSourceTest, TouchpadScrollIsOneSequenceAndWheelClicksAreEachComplete)
{
    source.scrollBy({0, 3}, {10, 10}, 0.00);
    source.scrollBy({0, 4}, {10, 10}, 0.01);
    source.scrollEnd(0.02);
    // Begin, the updates of 3 and 4, then End: successive scrollBy calls stay in one sequence
    // until scrollEnd.
    ASSERT_EQ(sink.indirectEvents.size(), 4u);
    EXPECT_EQ(sink.indirectEvents[0].phase, QBIndirectPhase::Begin);
    EXPECT_EQ(sink.indirectEvents[2].delta, (QBInputPoint{0, 4}));
    EXPECT_EQ(sink.indirectEvents[3].phase, QBIndirectPhase::End);

    sink.indirectEvents.clear();
    source.setScrollStepDistance(40);
    source.scrollSteps({0, 2}, {10, 10}, 1.0);
    ASSERT_EQ(sink.indirectEvents.size(), 3u);
    // Two steps of 40 points give a delta of 80, and the call closes its own sequence with End.
    EXPECT_EQ(sink.indirectEvents[1].delta, (QBInputPoint{0, 80}));
    EXPECT_EQ(sink.indirectEvents[2].phase, QBIndirectPhase::End);
}

}  // namespace
