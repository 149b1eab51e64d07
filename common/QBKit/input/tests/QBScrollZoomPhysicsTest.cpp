/*
 * Exercises QBScrollZoomEngine on a 2000 x 1000 content in a 1024 x 768 view: drags, flicks,
 * pinches and animated zooms go in through its begin/update/end calls, then the engine is ticked
 * frame by frame until it stops moving, and its offset and zoom are checked. The PhysicsTest
 * fixture restores zoom 1 with the view centred, run() advances time while recording the
 * horizontal extremes of the path, and parameterised suites vary fling speed and pinch focal
 * point. A gesture's end call is what starts momentum, a rubber-band return or a zoom spring-back.
 */
#include "common/QBKit/input/QBScrollZoomEngine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <string>

namespace {

// Content 2000 x 1000 in a 1024 x 768 view. At zoom 1 the offset may range over
// x 0 … 976 and y 0 … 232.
constexpr double kMaxX = 976.0;
// Each limit is content size minus view size: 2000 - 1024 = 976 and 1000 - 768 = 232.
constexpr double kMaxY = 232.0;

// The extremes start at opposite ends of the double range so the first sample overwrites both; if
// the engine never ticks they stay there.
struct Trajectory {
    double minX = std::numeric_limits<double>::max();
    double maxX = std::numeric_limits<double>::lowest();
    double seconds = 0.0;
    bool cameToRest = false;
};

class PhysicsTest : public ::testing::Test {
protected:
    QBScrollZoomEngine engine;

    void SetUp() override
    {
        engine.setContentSize({2000, 1000});
        engine.setBoundsSize({1024, 768});
        // (488, 116) is half of each range, so every test starts centred with room to move either
        // way.
        engine.restore(1.0, {488, 116});
    }

    // The limit on simulated seconds ends the loop for an engine that never settles, and
    // cameToRest then stays false. Only offsets after a tick are sampled, not the starting one.
    Trajectory run(double dt = 1.0 / 60.0, double limit = 10.0)
    {
        Trajectory t;
        while (engine.isMoving() && t.seconds < limit) {
            engine.tick(dt);
            t.seconds += dt;
            t.minX = std::min(t.minX, engine.contentOffset().x);
            t.maxX = std::max(t.maxX, engine.contentOffset().x);
        }
        t.cameToRest = !engine.isMoving();
        return t;
    }

    // A finger translation of (-20, 0) raises the offset x by 20, as SlowReleaseDoesNotCoast
    // shows: 488 + 20 = 508.
    void flick(QBInputPoint translation, QBInputPoint velocity)
    {
        engine.beginDrag();
        engine.dragTo(translation);
        engine.endDrag(velocity);
    }

    bool insideBounds() const
    {
        const QBInputPoint o = engine.contentOffset();
        return o.x >= 0.0 && o.x <= kMaxX && o.y >= 0.0 && o.y <= kMaxY;
    }
};

// ----- momentum -----

struct FlingCase {
    const char* name;
    QBInputPoint fingerVelocity;
    double restX;  // NaN: anywhere strictly inside, beyond the release point
};

class FlingTest : public PhysicsTest, public ::testing::WithParamInterface<FlingCase> {};

TEST_P(FlingTest, MomentumCarriesOnAndComesToRestInsideTheBounds)
{
    const FlingCase& c = GetParam();
    // Offset goes from 488 to 508 before release; released records that point.
    flick({-20, 0}, c.fingerVelocity);
    const double released = engine.contentOffset().x;
    EXPECT_TRUE(engine.isDecelerating());

    const Trajectory t = run();
    ASSERT_TRUE(t.cameToRest);
    EXPECT_FALSE(engine.isDecelerating());
    EXPECT_TRUE(insideBounds());
    // A leftward finger velocity drives the offset up towards kMaxX.
    const bool towardsRightEdge = c.fingerVelocity.x < 0.0;
    if (std::isnan(c.restX)) {
        EXPECT_GT(engine.contentOffset().x, released + 100.0) << "momentum should carry the content on";
        EXPECT_LT(engine.contentOffset().x, kMaxX);
        EXPECT_LE(t.maxX, kMaxX) << "never touched the edge";
    } else {
        EXPECT_DOUBLE_EQ(engine.contentOffset().x, c.restX);
        if (towardsRightEdge) {
            EXPECT_GT(t.maxX, kMaxX) << "a fast fling overshoots, then bounces back";
            // The overshoot may exceed the edge by at most a tenth of the view width, 102.4, plus
            // one point of slack.
            EXPECT_LT(t.maxX, kMaxX + 0.1 * 1024 + 1.0) << "but not far";
        }
    }
}

// Gentle must stop short of the edge; the hard cases and the diagonal one must end exactly on an
// edge, 976 or 0.
INSTANTIATE_TEST_SUITE_P(Cases, FlingTest,
                         ::testing::Values(FlingCase{"Gentle", {-600, 0}, std::nan("")},
                                           FlingCase{"HardIntoTheRightEdge", {-5000, 0}, kMaxX},
                                           FlingCase{"HardIntoTheLeftEdge", {5000, 0}, 0.0},
                                           FlingCase{"Diagonal", {-4000, -4000}, kMaxX}),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

TEST_F(PhysicsTest, RestingPlaceDoesNotDependOnTheFrameRate)
{
    // The same flick is run at 30 and 144 frames per second and the two resting points must agree
    // within half a point.
    double rest[2];
    const double frames[2] = {1.0 / 30.0, 1.0 / 144.0};
    for (int i = 0; i < 2; ++i) {
        // Restoring each pass resets any state left by the previous run; x 100 leaves room for the
        // coast without reaching the edge.
        engine.restore(1.0, {100, 116});
        flick({-20, 0}, {-900, 0});
        run(frames[i]);
        rest[i] = engine.contentOffset().x;
    }
    EXPECT_NEAR(rest[0], rest[1], 0.5);
}

TEST_F(PhysicsTest, RepeatedSameSizeDoesNotStopMomentum)
{
    flick({-20, 0}, {-900, 0});
    engine.tick(0.05);
    // Setting the sizes they already have must leave deceleration running.
    engine.setBoundsSize({1024, 768});
    engine.setContentSize({2000, 1000});
    EXPECT_TRUE(engine.isDecelerating());
}

TEST_F(PhysicsTest, SlowReleaseDoesNotCoast)
{
    // At 1 point per second the release starts no coast, so the offset stays at 488 + 20 = 508.
    flick({-20, 0}, {-1, 0});
    EXPECT_FALSE(engine.isMoving());
    EXPECT_DOUBLE_EQ(engine.contentOffset().x, 508.0);
}

// ----- rubber band -----

TEST_F(PhysicsTest, PullBeyondTheEdgeMeetsResistanceAndSpringsBack)
{
    // Starting against the left edge means any rightward drag pulls beyond it at once.
    engine.restore(1.0, {0, 116});
    engine.beginDrag();
    engine.dragTo({300, 0});  // pulls the left edge into view
    const double shown = engine.contentOffset().x;
    EXPECT_LT(shown, 0.0);
    // A 300-point pull may show at most 300 * 0.55 = 165 points of stretch.
    EXPECT_GT(shown, -300.0 * 0.55) << "the content lags behind the finger";

    engine.dragTo({100000, 0});
    EXPECT_GT(engine.contentOffset().x, -1024.0) << "never more than a view away";

    engine.dragTo({300, 0});
    // Exact equality with the first 300-point reading means the stretch depends only on the
    // current translation, not on the path taken to it.
    EXPECT_DOUBLE_EQ(engine.contentOffset().x, shown) << "the stretch follows the finger back";

    // A release with zero velocity still starts the return spring, so the engine reports
    // decelerating.
    engine.endDrag({});
    EXPECT_TRUE(engine.isDecelerating());
    const Trajectory t = run();
    ASSERT_TRUE(t.cameToRest);
    EXPECT_DOUBLE_EQ(engine.contentOffset().x, 0.0);
    EXPECT_LE(t.maxX, 0.0) << "a critically damped return does not overshoot into the content";
    EXPECT_DOUBLE_EQ(engine.contentOffset().y, 116.0);
}

TEST_F(PhysicsTest, ContentSmallerThanTheViewStillStretchesAndRecentres)
{
    // At the fit zoom, 0.512 per PinchBelowTheFitSpringsBackToTheCentredFit, the content is 512
    // high in a 768 view, so y has no scroll range yet must still stretch.
    engine.fitToView();
    const QBInputPoint fitted = engine.contentOffset();
    engine.beginDrag();
    engine.dragTo({0, 120});
    EXPECT_LT(engine.contentOffset().y, fitted.y);
    // The downward release velocity must not carry the content off; both axes return to the fitted
    // offset.
    engine.endDrag({0, 800});
    run();
    EXPECT_NEAR(engine.contentOffset().x, fitted.x, 1e-9);
    EXPECT_NEAR(engine.contentOffset().y, fitted.y, 1e-9);
}

TEST_F(PhysicsTest, CatchingTheContentMidBounceDoesNotMakeItJump)
{
    engine.restore(1.0, {0, 116});
    engine.beginDrag();
    engine.dragTo({400, 0});
    engine.endDrag({});
    engine.tick(0.05);
    const QBInputPoint before = engine.contentOffset();
    ASSERT_LT(before.x, 0.0) << "still beyond the edge";

    engine.beginDrag();
    // Beginning a drag stops the return spring.
    EXPECT_FALSE(engine.isDecelerating());
    // Translation counts from where the content was caught, so a zero translation leaves it in
    // place rather than jumping to the old drag's position.
    engine.dragTo({0, 0});
    EXPECT_NEAR(engine.contentOffset().x, before.x, 1e-9);
    engine.dragTo({-5, 0});
    // Moving the finger 5 points left raises the offset back towards the edge.
    EXPECT_GT(engine.contentOffset().x, before.x);
    engine.endDrag({});
    run();
    EXPECT_TRUE(insideBounds());
}

TEST_F(PhysicsTest, AxisWithoutBounceStopsDeadAtTheEdge)
{
    engine.setBouncesHorizontally(false);
    engine.beginDrag();
    // A 2000-point pull would reach 488 + 2000 but is held at 976 without stretch.
    engine.dragTo({-2000, 0});
    EXPECT_DOUBLE_EQ(engine.contentOffset().x, kMaxX);
    engine.endDrag({-5000, 0});
    const Trajectory t = run();
    EXPECT_LE(t.maxX, kMaxX);
    EXPECT_DOUBLE_EQ(engine.contentOffset().x, kMaxX);
}

// ----- pinch -----

struct FocalCase {
    const char* name;
    QBInputPoint focalAtStart;
    double scale;
    QBInputPoint focalNow;  // the fingers may move while pinching
};

class PinchFocalTest : public PhysicsTest, public ::testing::WithParamInterface<FocalCase> {};

TEST_P(PinchFocalTest, ContentPointUnderTheFingersStaysUnderThem)
{
    const FocalCase& c = GetParam();
    // The anchor is taken before the zoom begins, at the starting focal point.
    const QBInputPoint anchor = engine.contentPointAtViewPoint(c.focalAtStart);
    engine.beginZoom(c.focalAtStart);
    engine.updateZoom(c.scale, c.focalNow);
    // Inside the limits the requested scale is applied exactly.
    EXPECT_DOUBLE_EQ(engine.zoomScale(), c.scale);
    const QBInputPoint under = engine.contentPointAtViewPoint(c.focalNow);
    EXPECT_NEAR(under.x, anchor.x, 1e-9);
    EXPECT_NEAR(under.y, anchor.y, 1e-9);

    engine.endZoom();
    run();
    EXPECT_DOUBLE_EQ(engine.zoomScale(), c.scale) << "inside the limits nothing springs back";
}

INSTANTIATE_TEST_SUITE_P(Cases, PinchFocalTest,
                         ::testing::Values(FocalCase{"ZoomIn", {300, 200}, 2.0, {300, 200}},
                                           FocalCase{"ZoomOut", {700, 400}, 0.8, {700, 400}},
                                           FocalCase{"ZoomWhileMoving", {512, 384}, 1.5, {560, 400}}),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

TEST_F(PhysicsTest, PinchBeyondTheMaximumResistsAndSpringsBack)
{
    // At zoom 10 the content is 20000 x 10000, so (9488, 4616) is half of 18976 and 9232, the
    // centred offset.
    engine.restore(10.0, {9488, 4616});
    const QBInputPoint focal{400, 300};
    engine.beginZoom(focal);
    // Scale is relative to the zoom at beginZoom: 10 * 4 = 40 is asked, and resistance past the
    // maximum of 20 holds it between 20 and 30.
    engine.updateZoom(4.0, focal);  // asks for 40
    EXPECT_GT(engine.zoomScale(), 20.0);
    EXPECT_LT(engine.zoomScale(), 30.0);
    const QBInputPoint anchor = engine.contentPointAtViewPoint(focal);

    engine.endZoom();
    EXPECT_TRUE(engine.isZoomBouncing());
    double previous = engine.zoomScale();
    while (engine.isMoving()) {
        engine.tick(1.0 / 60.0);
        // Each frame may only lower the zoom and never below 20, so the return is monotone.
        EXPECT_LE(engine.zoomScale(), previous) << "straight back, no wobble";
        EXPECT_GE(engine.zoomScale(), 20.0);
        previous = engine.zoomScale();
    }
    EXPECT_DOUBLE_EQ(engine.zoomScale(), 20.0);
    // The content point under the focal point stays put through the spring-back too.
    const QBInputPoint under = engine.contentPointAtViewPoint(focal);
    EXPECT_NEAR(under.x, anchor.x, 1e-6);
    EXPECT_NEAR(under.y, anchor.y, 1e-6);
}

TEST_F(PhysicsTest, PinchCaughtWhileSpringingBackDoesNotJump)
{
    const QBInputPoint focal{512, 384};
    engine.beginZoom(focal);
    engine.updateZoom(40.0, focal);
    engine.endZoom();
    // Stops 0.03 seconds into the spring-back, while still above 20.
    engine.tick(0.03);
    const double caught = engine.zoomScale();
    ASSERT_GT(caught, 20.0);

    engine.beginZoom(focal);
    // A scale of 1 relative to the caught zoom must leave it where it was, not resume from the old
    // pinch.
    engine.updateZoom(1.0, focal);
    EXPECT_NEAR(engine.zoomScale(), caught, 1e-9);
    engine.endZoom();
    run();
    EXPECT_DOUBLE_EQ(engine.zoomScale(), 20.0);
}

TEST_F(PhysicsTest, PinchBelowTheFitSpringsBackToTheCentredFit)
{
    engine.fitToView();
    const QBInputRect fitted = engine.visibleContentRect();
    engine.beginZoom({200, 200});
    engine.updateZoom(0.5, {200, 200});
    // 0.5 * 0.512 = 0.256 is asked; resistance below the fit keeps the result between that and
    // 0.512.
    EXPECT_LT(engine.zoomScale(), 0.512);
    EXPECT_GT(engine.zoomScale(), 0.256);
    engine.endZoom();
    run();
    EXPECT_DOUBLE_EQ(engine.zoomScale(), 0.512);
    const QBInputRect v = engine.visibleContentRect();
    EXPECT_NEAR(v.x, fitted.x, 1e-9);
    EXPECT_NEAR(v.y, fitted.y, 1e-9);
    EXPECT_NEAR(v.width, fitted.width, 1e-9);
}

TEST_F(PhysicsTest, ZoomSettlesBackToTheFitWhenAskedTo)
{
    engine.setSettlesToMinimumZoom(true);
    engine.fitToView();
    engine.beginZoom({512, 384});
    // 3 * 0.512 is inside the limits, yet with settling enabled the zoom still returns to the
    // minimum.
    engine.updateZoom(3.0, {512, 384});
    engine.endZoom();
    run();
    EXPECT_DOUBLE_EQ(engine.zoomScale(), engine.minimumZoomScale());
}

TEST_F(PhysicsTest, DragAfterAPinchContinuesFromWhereThePinchLeftTheContent)
{
    // Drag and pinch overlap here, with the pinch's focal point moving alongside the drag.
    engine.beginDrag();
    engine.beginZoom({512, 384});
    engine.dragTo({10, 0});
    engine.updateZoom(1.5, {522, 384});
    engine.endZoom();
    const QBInputPoint afterPinch = engine.contentOffset();
    engine.dragTo({30, 0});  // 20 more points to the right
    // The finger moves 20 points right, so the offset drops by 20 from wherever the pinch left it.
    EXPECT_NEAR(engine.contentOffset().x, afterPinch.x - 20.0, 1e-9);
    EXPECT_NEAR(engine.contentOffset().y, afterPinch.y, 1e-9);
    engine.endDrag({});
}

// ----- animated zoom -----

TEST_F(PhysicsTest, ZoomToRectLandsExactlyOnItsTarget)
{
    // A 200 x 150 rect fills 1024 x 768 at 1024 / 200 = 768 / 150 = 5.12, centred on (900, 475).
    engine.zoomToRect({800, 400, 200, 150}, true);
    EXPECT_TRUE(engine.isAnimating());
    EXPECT_DOUBLE_EQ(engine.zoomScale(), 1.0) << "nothing moves before the first frame";

    double previous = engine.zoomScale();
    while (engine.isMoving()) {
        engine.tick(1.0 / 60.0);
        // Each frame may only raise the zoom and must never pass 5.12.
        EXPECT_GE(engine.zoomScale(), previous);
        EXPECT_LE(engine.zoomScale(), 5.12 + 1e-9) << "no overshoot";
        previous = engine.zoomScale();
    }
    EXPECT_DOUBLE_EQ(engine.zoomScale(), 5.12);
    const QBInputPoint centre = engine.visibleContentRect().center();
    EXPECT_NEAR(centre.x, 900, 1e-9);
    EXPECT_NEAR(centre.y, 475, 1e-9);
}

TEST_F(PhysicsTest, ZoomToRectNearACornerStopsAtTheContentEdge)
{
    // The rect centre is (0, -2.5) at zoom 1024 / 100 = 10.24; the view must clamp to the top-left
    // corner instead.
    engine.zoomToRect({-50, -40, 100, 75}, true);  // centred beyond the top-left corner
    run();
    const QBInputRect v = engine.visibleContentRect();
    EXPECT_NEAR(v.x, 0.0, 1e-9);
    EXPECT_NEAR(v.y, 0.0, 1e-9);
    EXPECT_TRUE((QBInputRect{0, 0, 2000, 1000}).contains(v, 1e-9));
}

TEST_F(PhysicsTest, ZoomToScaleLandsOnTheExactValue)
{
    const double target = 0.512 * 3.0;
    engine.zoomToScale(target, {1000, 500}, true);
    run();
    // Exact equality: the animation has to end on the requested 1.536, not merely near it.
    EXPECT_EQ(engine.zoomScale(), target);
}

TEST_F(PhysicsTest, DragInterruptsAnAnimation)
{
    engine.zoomToRect({800, 400, 200, 150}, true);
    engine.tick(0.05);
    engine.beginDrag();
    EXPECT_FALSE(engine.isAnimating());
    const double zoom = engine.zoomScale();
    // After the drag begins, further ticks leave the zoom where the interrupted animation put it.
    engine.tick(0.5);
    EXPECT_EQ(engine.zoomScale(), zoom);
    engine.endDrag({});
}

}  // namespace
