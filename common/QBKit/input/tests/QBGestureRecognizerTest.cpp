/*
 * Drives gesture recognisers through a QBGestureArbiter fed by a QBTouchSource, with timestamps
 * given by hand and time moved only by advanceTime. It checks single and double tap arbitration,
 * pan hysteresis, finger counts and release velocity, pinch and rotation values, and long press.
 * It also checks cancellation, disabling, and which touches reach the delegate when recognisers
 * claim or hold them.
 */
#include "common/QBKit/input/QBGestureArbiter.h"
#include "common/QBKit/input/tests/QBInputTestSupport.h"
#include "common/QBKit/input/QBLongPressGestureRecognizer.h"
#include "common/QBKit/input/QBPanGestureRecognizer.h"
#include "common/QBKit/input/QBPinchGestureRecognizer.h"
#include "common/QBKit/input/QBRotationGestureRecognizer.h"
#include "common/QBKit/input/QBTapGestureRecognizer.h"
#include "common/QBKit/input/QBTouchSource.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

namespace {

// Keeps the states a recogniser's actions saw.
struct StateLog {
    std::vector<QBGestureState> states;
    void attach(QBGestureRecognizer& r)
    {
        // Each action call records the state the recogniser is in at that moment; the test reads
        // the recorded sequence afterwards.
        r.addAction([this](QBGestureRecognizer& g) { states.push_back(g.state()); });
    }
    int count(QBGestureState s) const
    {
        int n = 0;
        for (QBGestureState x : states) {
            n += x == s ? 1 : 0;
        }
        return n;
    }
};

class ArbiterTest : public ::testing::Test {
protected:
    QBGestureArbiter arbiter;
    // Constructed after the arbiter it is built on.
    QBTouchSource source{arbiter};
    QBRecordingDelegate delegate;

    void SetUp() override
    {
        arbiter.setTouchDelegate(&delegate);
        // One event per finger update, so each step below is seen on its own.
        source.setCoalescesTouchUpdates(false);
    }

    void tap(std::uintptr_t finger, QBInputPoint at, double t)
    {
        // A still tap: 50 ms down and lifted at the same point.
        source.touchBegin(finger, at, t);
        source.touchEnd(finger, at, t + 0.05);
    }
    // Moves a finger in equal steps, one event every 10 ms.
    double moveFinger(std::uintptr_t finger, QBInputPoint from, QBInputPoint to, double t, int steps)
    {
        for (int i = 1; i <= steps; ++i) {
            t += 0.01;
            // Step i of steps lands at from + (to - from) * i / steps, so the last step is exactly
            // at to. The timestamp of that last event is returned to the caller.
            source.touchUpdate(finger, from + (to - from) * (static_cast<double>(i) / steps), t);
        }
        return t;
    }
};

// ----- taps -----

class TapArbitrationTest : public ArbiterTest {
protected:
    std::shared_ptr<QBTapGestureRecognizer> single = std::make_shared<QBTapGestureRecognizer>(1);
    std::shared_ptr<QBTapGestureRecognizer> doubleTap = std::make_shared<QBTapGestureRecognizer>(2);
    StateLog singleLog;
    StateLog doubleLog;

    void SetUp() override
    {
        ArbiterTest::SetUp();
        // The single tap may only be recognised after the double tap has failed.
        single->requireToFail(*doubleTap);
        singleLog.attach(*single);
        doubleLog.attach(*doubleTap);
        // The logs are attached before the recognisers are added, so no action call is missed.
        arbiter.addRecognizer(single);
        arbiter.addRecognizer(doubleTap);
    }
};

TEST_F(TapArbitrationTest, SingleTapWaitsUntilTheDoubleTapHasFailed)
{
    tap(1, {100, 100}, 0.0);
    EXPECT_TRUE(singleLog.states.empty()) << "a second tap may still come";
    EXPECT_TRUE(single->isWaitingForFailure());
    // The deadline is the moment the double tap gives up waiting for a second tap.
    ASSERT_TRUE(arbiter.nextDeadline().has_value());

    arbiter.advanceTime(*arbiter.nextDeadline());
    EXPECT_EQ(singleLog.count(QBGestureStateRecognized), 1);
    // The double tap only failed, and the log shows that failing ran none of its actions.
    EXPECT_TRUE(doubleLog.states.empty());
    EXPECT_EQ(single->state(), QBGestureState::Possible) << "reset for the next tap";
}

TEST_F(TapArbitrationTest, DoubleTapWinsAndTheSingleTapNeverFires)
{
    tap(1, {100, 100}, 0.0);
    // The second tap begins 0.2 s after the first, 4 points right and 2 up.
    tap(2, {104, 98}, 0.2);
    arbiter.advanceTime(2.0);
    EXPECT_EQ(doubleLog.count(QBGestureStateRecognized), 1);
    EXPECT_TRUE(singleLog.states.empty());

    // And the pair works again afterwards.
    tap(3, {100, 100}, 3.0);
    arbiter.advanceTime(4.0);
    EXPECT_EQ(singleLog.count(QBGestureStateRecognized), 1);
}

struct DoubleTapCase {
    const char* name;
    // Start time of the second tap.
    double secondTapStart;   // first tap 0.0 … 0.05
    QBInputPoint secondAt;   // first tap at (100, 100)
    // The first finger lands at (100, 100) and lifts here.
    QBInputPoint firstLift;  // where the first finger lifts
    bool recognised;
};

class DoubleTapCaseTest : public TapArbitrationTest, public ::testing::WithParamInterface<DoubleTapCase> {};

TEST_P(DoubleTapCaseTest, RecognisedOnlyForTwoQuickStillTapsAtOnePlace)
{
    const DoubleTapCase& c = GetParam();
    // The first tap is spelled out so it can lift somewhere other than where it went down.
    source.touchBegin(1, {100, 100}, 0.0);
    source.touchEnd(1, c.firstLift, 0.05);
    tap(2, c.secondAt, c.secondTapStart);
    arbiter.advanceTime(c.secondTapStart + 2.0);
    EXPECT_EQ(doubleLog.count(QBGestureStateRecognized), c.recognised ? 1 : 0);
}

// Recognition fails if the second tap starts at 0.6 s instead of 0.25 s, lands 150 points away, or
// follows a first finger that lifted 40 points from where it went down.
INSTANTIATE_TEST_SUITE_P(
    Cases, DoubleTapCaseTest,
    ::testing::Values(DoubleTapCase{"Quick", 0.25, {100, 100}, {100, 100}, true},
                      DoubleTapCase{"SecondTapTooLate", 0.6, {100, 100}, {100, 100}, false},
                      DoubleTapCase{"SecondTapElsewhere", 0.25, {250, 100}, {100, 100}, false},
                      DoubleTapCase{"FirstFingerDragged", 0.25, {100, 100}, {140, 100}, false}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

TEST_F(TapArbitrationTest, ATapWithTooManyFingersIsNoTap)
{
    source.touchBegin(1, {100, 100}, 0.0);
    // A second finger joins 10 ms later, so this is one two-finger tap; the single and double tap
    // recognisers are both created with 1.
    source.touchBegin(2, {120, 100}, 0.01);
    source.touchEnd(1, {100, 100}, 0.05);
    source.touchEnd(2, {120, 100}, 0.05);
    arbiter.advanceTime(2.0);
    EXPECT_TRUE(singleLog.states.empty());
    EXPECT_TRUE(doubleLog.states.empty());
}

// ----- pan -----

TEST_F(ArbiterTest, PanBeginsAfterTheHysteresisAndCountsFromThere)
{
    auto pan = std::make_shared<QBPanGestureRecognizer>();
    StateLog log;
    log.attach(*pan);
    arbiter.addRecognizer(pan);

    source.touchBegin(1, {100, 100}, 0.0);
    // A 6-point move leaves the pan in Possible, and a 12-point move begins it.
    source.touchUpdate(1, {106, 100}, 0.01);
    EXPECT_EQ(pan->state(), QBGestureState::Possible);
    source.touchUpdate(1, {112, 100}, 0.02);
    EXPECT_EQ(pan->state(), QBGestureState::Began);
    source.touchUpdate(1, {140, 100}, 0.03);
    // Translation counts from the point where the pan began: 140 - 112 = 28, not the 40 since
    // touch down.
    EXPECT_EQ(pan->translation(), (QBInputPoint{28, 0}));
    source.touchEnd(1, {140, 100}, 0.04);
    EXPECT_EQ(log.states.front(), QBGestureState::Began);
    EXPECT_EQ(log.states.back(), QBGestureState::Ended);
}

TEST_F(ArbiterTest, FingerJoiningOrLeavingAPanDoesNotJumpTheTranslation)
{
    auto pan = std::make_shared<QBPanGestureRecognizer>();
    pan->setMaximumNumberOfTouches(2);
    arbiter.addRecognizer(pan);

    source.touchBegin(1, {100, 100}, 0.0);
    double t = moveFinger(1, {100, 100}, {150, 100}, 0.0, 5);
    const QBInputPoint before = pan->translation();
    // The new finger lands 300 points right and 200 down from the first. If translation followed
    // the finger average, this jump would show up in it.
    source.touchBegin(2, {400, 300}, t + 0.01);  // far from the first finger
    source.touchEnd(1, {150, 100}, t + 0.02);
    EXPECT_EQ(pan->translation(), before);
    EXPECT_TRUE(pan->isActive()) << "one finger is enough to keep panning";
    moveFinger(2, {400, 300}, {400, 330}, t + 0.02, 3);
    // Only the remaining finger's 30-point move down is added to the translation.
    EXPECT_EQ(pan->translation(), (before + QBInputPoint{0, 30}));
}

struct PanCountCase {
    const char* name;
    int fingers;
    // Smallest allowed number of fingers, set on the recogniser.
    std::size_t minimum;
    std::size_t maximum;
    bool begins;
};

class PanCountTest : public ArbiterTest, public ::testing::WithParamInterface<PanCountCase> {};

TEST_P(PanCountTest, PansOnlyWithAnAllowedNumberOfFingers)
{
    const PanCountCase& c = GetParam();
    auto pan = std::make_shared<QBPanGestureRecognizer>();
    pan->setMinimumNumberOfTouches(c.minimum);
    pan->setMaximumNumberOfTouches(c.maximum);
    arbiter.addRecognizer(pan);

    // Fingers sit 50 points apart and all move 10 points down per step for five steps, well past
    // the hysteresis.
    for (int f = 0; f < c.fingers; ++f) {
        source.touchBegin(static_cast<std::uintptr_t>(f + 1), {100.0 + 50 * f, 100}, 0.0);
    }
    for (int step = 1; step <= 5; ++step) {
        for (int f = 0; f < c.fingers; ++f) {
            source.touchUpdate(static_cast<std::uintptr_t>(f + 1), {100.0 + 50 * f, 100.0 + 10 * step}, 0.01 * step);
        }
    }
    EXPECT_EQ(pan->isActive(), c.begins);
}

// Three fingers are too many for a maximum of two, and one finger is too few for a minimum of two.
INSTANTIATE_TEST_SUITE_P(Cases, PanCountTest,
                         ::testing::Values(PanCountCase{"OneOfOneToTwo", 1, 1, 2, true},
                                           PanCountCase{"TwoOfOneToTwo", 2, 1, 2, true},
                                           PanCountCase{"ThreeOfOneToTwo", 3, 1, 2, false},
                                           PanCountCase{"OneOfExactlyTwo", 1, 2, 2, false},
                                           PanCountCase{"TwoOfExactlyTwo", 2, 2, 2, true}),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

TEST_F(ArbiterTest, PanReleaseVelocityFollowsTheFlickAndVanishesAfterARest)
{
    auto pan = std::make_shared<QBPanGestureRecognizer>();
    std::vector<QBInputPoint> releaseVelocities;
    // Records the velocity only at the moment the pan ends, which is the release velocity.
    pan->addAction([&](QBGestureRecognizer&) {
        if (pan->state() == QBGestureState::Ended) {
            releaseVelocities.push_back(pan->velocity());
        }
    });
    arbiter.addRecognizer(pan);

    source.touchBegin(1, {100, 100}, 0.0);
    // Ten 20-point steps, each 10 ms apart.
    double t = moveFinger(1, {100, 100}, {300, 100}, 0.0, 10);  // 2000 points/s
    source.touchEnd(1, {300, 100}, t);

    source.touchBegin(2, {100, 100}, 5.0);
    t = moveFinger(2, {100, 100}, {300, 100}, 5.0, 10);
    // The second flick is held still for half a second before the lift, so its release velocity
    // must be exactly zero.
    source.touchEnd(2, {300, 100}, t + 0.5);  // held still before lifting

    ASSERT_EQ(releaseVelocities.size(), 2u);
    EXPECT_NEAR(releaseVelocities[0].x, 2000.0, 200.0);
    EXPECT_NEAR(releaseVelocities[0].y, 0.0, 1.0);
    EXPECT_EQ(releaseVelocities[1], (QBInputPoint{}));
}

// ----- pinch -----

TEST_F(ArbiterTest, PinchScaleIsRelativeToRecognitionAndFocusIsTheMidpoint)
{
    auto pinch = std::make_shared<QBPinchGestureRecognizer>();
    arbiter.addRecognizer(pinch);

    // The fingers start 100 points apart.
    source.touchBegin(1, {200, 200}, 0.0);
    source.touchBegin(2, {300, 200}, 0.0);
    source.touchUpdate(2, {305, 200}, 0.01);
    // A 5-point spread change leaves the pinch in Possible, while the 10-point change below begins
    // it.
    EXPECT_EQ(pinch->state(), QBGestureState::Possible) << "5 points is below the hysteresis";
    source.touchUpdate(2, {310, 200}, 0.02);
    // Scale is 1 when the pinch begins, not 110 / 100.
    ASSERT_EQ(pinch->state(), QBGestureState::Began);
    EXPECT_DOUBLE_EQ(pinch->scale(), 1.0);
    source.touchUpdate(1, {90, 200}, 0.03);
    source.touchUpdate(2, {310, 200}, 0.03);
    // The distance grows from 110 at recognition to 220 here, so the scale is 2. The focus is the
    // fingers' midpoint, (90 + 310) / 2 = 200.
    EXPECT_DOUBLE_EQ(pinch->scale(), 220.0 / 110.0);
    EXPECT_EQ(pinch->location(), (QBInputPoint{200, 200}));
}

TEST_F(ArbiterTest, PanAndPinchRunTogetherOnlyWhenAllowed)
{
    for (bool allowed : {true, false}) {
        // A new arbiter and source each time round, so the two runs share no state.
        QBGestureArbiter local;
        QBTouchSource input(local);
        input.setCoalescesTouchUpdates(false);
        auto pan = std::make_shared<QBPanGestureRecognizer>();
        auto pinch = std::make_shared<QBPinchGestureRecognizer>();
        if (allowed) {
            pan->allowSimultaneousRecognition(*pinch);
        }
        local.addRecognizer(pan);
        local.addRecognizer(pinch);

        input.touchBegin(1, {200, 200}, 0.0);
        input.touchBegin(2, {300, 200}, 0.0);
        for (int i = 1; i <= 5; ++i) {  // spread and move down together
            // The fingers spread by 10 points and their midpoint moves 5 points down on each step.
            input.touchUpdate(1, {200.0 - 5 * i, 200.0 + 5 * i}, 0.01 * i);
            input.touchUpdate(2, {300.0 + 5 * i, 200.0 + 5 * i}, 0.01 * i);
        }
        // The spread passes the pinch's threshold first; the pan follows only if it may.
        EXPECT_TRUE(pinch->isActive()) << "allowed=" << allowed;
        EXPECT_EQ(pan->isActive(), allowed);
        // When the pan may not run beside the pinch, it ends in Failed rather than staying in
        // Possible.
        EXPECT_EQ(pan->state() == QBGestureState::Failed, !allowed);
    }
}

// ----- rotation -----

TEST_F(ArbiterTest, RotationIsRelativeToRecognitionClockwiseAndAddsUpOverTurns)
{
    auto rotation = std::make_shared<QBRotationGestureRecognizer>();
    auto pinch = std::make_shared<QBPinchGestureRecognizer>();
    // Allowed to run with the pinch, because the fingers also spread while they turn.
    rotation->allowSimultaneousRecognition(*pinch);
    arbiter.addRecognizer(rotation);
    arbiter.addRecognizer(pinch);
    const QBInputPoint centre {300, 300};
    // Angle 0 points along +x and the angle grows clockwise on screen, because y points down.
    auto at = [&](double angle, double radius) {
        return centre + QBInputPoint {radius * std::cos(angle), radius * std::sin(angle)};
    };
    // The fingers start opposite each other, 100 points from the centre.
    source.touchBegin(1, at(std::numbers::pi, 100), 0.0);
    source.touchBegin(2, at(0, 100), 0.0);
    source.touchUpdate(2, at(0.05, 100), 0.01);
    source.touchUpdate(1, at(std::numbers::pi + 0.05, 100), 0.01);
    EXPECT_EQ(rotation->state(), QBGestureState::Possible) << "0.05 rad is below the hysteresis";
    // Two whole turns clockwise on screen (y down), spreading the fingers as they go.
    double t = 0.01, turned = 0.05, firstActiveTurn = 0, firstActiveRotation = 0;
    // 80 steps of pi / 20 each, two full turns, with the radius growing by 1 point per step.
    for (int i = 1; i <= 80; ++i) {
        turned = 0.05 + i * (4 * std::numbers::pi / 80);
        const double radius = 100 + i;
        t += 0.01;
        source.touchUpdate(1, at(std::numbers::pi + turned, radius), t);
        source.touchUpdate(2, at(turned, radius), t);
        // Records the turn and the reported rotation at the first step where the rotation is
        // active; 0 marks that it has not happened yet, since turned is always above 0 here.
        if (firstActiveTurn == 0 && rotation->isActive()) {
            firstActiveTurn = turned;
            firstActiveRotation = rotation->rotation();
        }
    }
    ASSERT_TRUE(rotation->isActive());
    EXPECT_LT(firstActiveRotation, 0.2) << "no jump when it begins";
    // Measured from its start, the rotation follows the angle turned across both turns, so it
    // keeps adding up past 2 pi rather than wrapping.
    EXPECT_NEAR(rotation->rotation() - firstActiveRotation, turned - firstActiveTurn, 1e-6)
        << "clockwise is positive; turns add up";
    EXPECT_TRUE(pinch->isActive()) << "a pinch may run with it";
    // The fingers are always opposite each other, so their midpoint stays on the centre.
    EXPECT_NEAR(rotation->location().x, centre.x, 1e-9);
    // Lifting one of the two fingers ends the rotation.
    source.touchEnd(2, at(turned, 180), t + 0.01);
    EXPECT_EQ(rotation->state(), QBGestureState::Ended);
}

// ----- long press -----

TEST_F(ArbiterTest, ALongPressOfNoDurationBeginsAtTouchDownBesideAPan)
{
    auto press = std::make_shared<QBLongPressGestureRecognizer>();
    // A zero duration and an allowable movement no finger can exceed, so only touch down is
    // needed.
    press->setMinimumPressDuration(0);
    press->setAllowableMovement(1e9);
    auto pan = std::make_shared<QBPanGestureRecognizer>();
    press->allowSimultaneousRecognition(*pan);
    StateLog log;
    log.attach(*press);
    arbiter.addRecognizer(press);
    arbiter.addRecognizer(pan);
    source.touchBegin(1, {100, 100}, 0.0);
    ASSERT_EQ(press->state(), QBGestureState::Began) << "no time has to pass";
    EXPECT_EQ(press->location(), (QBInputPoint {100, 100}));
    // Moves 60 points in six steps, far enough for the pan to begin beside the long press.
    moveFinger(1, {100, 100}, {160, 100}, 0.0, 6);
    EXPECT_TRUE(press->isActive());
    EXPECT_TRUE(pan->isActive());
    source.touchEnd(1, {160, 100}, 0.1);
    EXPECT_EQ(log.count(QBGestureState::Ended), 1);
}

TEST_F(ArbiterTest, LongPressMaturesWithTimeAndFailsWhenTheFingerWanders)
{
    auto press = std::make_shared<QBLongPressGestureRecognizer>();
    StateLog log;
    log.attach(*press);
    arbiter.addRecognizer(press);

    source.touchBegin(1, {100, 100}, 0.0);
    // 0.3 s is not yet long enough for the press to mature.
    arbiter.advanceTime(0.3);
    EXPECT_EQ(press->state(), QBGestureState::Possible);
    ASSERT_TRUE(arbiter.nextDeadline().has_value());
    // The press matures at the arbiter's next deadline.
    arbiter.advanceTime(*arbiter.nextDeadline());
    EXPECT_EQ(press->state(), QBGestureState::Began);
    source.touchEnd(1, {100, 100}, 1.0);
    EXPECT_EQ(log.states, (std::vector<QBGestureState>{QBGestureState::Began, QBGestureState::Ended}));

    source.touchBegin(2, {100, 100}, 2.0);
    // The finger moves 30 points before the press matures, so it fails; failing runs no action,
    // and the log keeps its two entries.
    source.touchUpdate(2, {130, 100}, 2.1);
    arbiter.advanceTime(3.0);
    source.touchEnd(2, {130, 100}, 3.1);
    EXPECT_EQ(log.states.size(), 2u) << "a moving finger is no long press";
}

// ----- cancellation and touch delivery -----

TEST_F(ArbiterTest, CancelledTouchesEndAnActivePanCleanly)
{
    auto pan = std::make_shared<QBPanGestureRecognizer>();
    StateLog log;
    log.attach(*pan);
    arbiter.addRecognizer(pan);

    source.touchBegin(1, {100, 100}, 0.0);
    moveFinger(1, {100, 100}, {200, 100}, 0.0, 5);
    ASSERT_TRUE(pan->isActive());
    source.touchCancel(1, 0.1);
    // The action sees Cancelled, and then the recogniser resets to Possible and the arbiter drops
    // the touch.
    EXPECT_EQ(log.states.back(), QBGestureState::Cancelled);
    EXPECT_EQ(pan->state(), QBGestureState::Possible) << "ready for the next gesture";
    EXPECT_EQ(arbiter.activeTouchCount(), 0u);

    // A new pan on a new finger must work as usual afterwards.
    source.touchBegin(2, {100, 100}, 1.0);
    moveFinger(2, {100, 100}, {200, 100}, 1.0, 5);
    EXPECT_TRUE(pan->isActive());
}

TEST_F(ArbiterTest, DisablingAnActiveRecogniserCancelsIt)
{
    auto pan = std::make_shared<QBPanGestureRecognizer>();
    StateLog log;
    log.attach(*pan);
    arbiter.addRecognizer(pan);
    source.touchBegin(1, {100, 100}, 0.0);
    moveFinger(1, {100, 100}, {200, 100}, 0.0, 5);
    // Disabling mid-gesture sends Cancelled to the action straight away.
    pan->setEnabled(false);
    EXPECT_EQ(log.states.back(), QBGestureState::Cancelled);
    moveFinger(1, {200, 100}, {300, 100}, 0.1, 5);
    EXPECT_EQ(log.states.back(), QBGestureState::Cancelled) << "a disabled recogniser hears nothing";
}

TEST_F(ArbiterTest, RecogniserThatCancelsTouchesTakesDeliveredTouchesFromTheDelegate)
{
    auto pan = std::make_shared<QBPanGestureRecognizer>();
    arbiter.addRecognizer(pan);

    source.touchBegin(1, {100, 100}, 0.0);
    moveFinger(1, {100, 100}, {200, 100}, 0.0, 5);
    source.touchEnd(1, {200, 100}, 0.1);

    // Without a delay the touch reached the delegate before the pan claimed it, and the claim then
    // cancels it; it does not end it.
    EXPECT_EQ(delegate.count(QBTouchPhase::Began), 1u) << "not delayed: the delegate saw it begin";
    EXPECT_EQ(delegate.count(QBTouchPhase::Cancelled), 1u);
    EXPECT_EQ(delegate.count(QBTouchPhase::Ended), 0u);
    EXPECT_TRUE(delegate.everyTouchFinishedOnce());
}

TEST_F(ArbiterTest, HeldTouchesThatARecogniserClaimsNeverReachTheDelegate)
{
    auto pan = std::make_shared<QBPanGestureRecognizer>();
    arbiter.addRecognizer(pan);
    // With delayed began, touches are held back until recognisers decide.
    arbiter.setDelaysTouchesBegan(true);

    source.touchBegin(1, {100, 100}, 0.0);
    EXPECT_TRUE(arbiter.isDelayingTouches());
    moveFinger(1, {100, 100}, {200, 100}, 0.0, 5);
    source.touchEnd(1, {200, 100}, 0.1);
    // The pan claimed the held touch, so the delegate never saw any phase of it.
    EXPECT_TRUE(delegate.entries.empty());
    EXPECT_FALSE(arbiter.isDelayingTouches());
}

TEST_F(ArbiterTest, RecogniserDelayHoldsTouchesUntilItFails)
{
    auto press = std::make_shared<QBLongPressGestureRecognizer>();
    // The long press itself asks for touches to be held while it is possible.
    press->setDelaysTouchesBegan(true);
    arbiter.addRecognizer(press);
    // A 10-second delay means that, here, only the long press failing releases the touch.
    arbiter.setTouchDelay(10.0);  // only the recogniser's decision may release the touch

    source.touchBegin(1, {100, 100}, 0.0);
    // A 2-point move is within the long press's allowed movement, so the touch stays held.
    source.touchUpdate(1, {102, 100}, 0.05);
    EXPECT_TRUE(delegate.entries.empty());
    source.touchUpdate(1, {150, 100}, 0.1);  // too far: the long press fails
    // When the long press fails, the held began and the held move are delivered together with the
    // new move, in order.
    ASSERT_EQ(delegate.entries.size(), 3u);
    EXPECT_EQ(delegate.entries[0].phase, QBTouchPhase::Began);
    EXPECT_EQ(delegate.entries[1].location, (QBInputPoint{102, 100}));
    EXPECT_EQ(delegate.entries[2].location, (QBInputPoint{150, 100}));
}

TEST_F(ArbiterTest, DeliveryCanBeSwitchedOff)
{
    // With delivery off, even an unclaimed tap reaches the delegate in no phase.
    arbiter.setDeliversTouches(false);
    tap(1, {10, 10}, 0.0);
    EXPECT_TRUE(delegate.entries.empty());
}

}  // namespace
