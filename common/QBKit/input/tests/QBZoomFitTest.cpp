/*
 * Tests QBScrollZoomEngine's fitted zoom limits, the insets and visible rectangle that centre
 * fitted content, its behaviour when bounds, padding or maximum zoom change, and the scales
 * QBDoubleTapLevels steps through. Each test builds a fresh engine and sets content, bounds and
 * padding before reading any result, so a test depends only on the order of its own setter calls.
 * The expected values are worked by hand from a 1024 x 768 view.
 */
#include "common/QBKit/input/QBDoubleTapLevels.h"
#include "common/QBKit/input/QBScrollZoomEngine.h"
#include "common/QBKit/input/QBZoomLimits.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// ----- fit rule -----

struct FitCase {
    // Shown in the generated test name.
    const char* name;
    QBInputSize content;
    QBInputSize bounds;
    double padding;
    double minimum;
    double maximum;
};

// Expected minimum: the smaller of the width and height ratios, after padding is taken off each
// side. Wide gives 1024/2000 = 0.512 against 768/1000 = 0.768.
class FitRuleTest : public ::testing::TestWithParam<FitCase> {};

TEST_P(FitRuleTest, MinimumShowsTheWholeContentAndMaximumIsNeverBelowIt)
{
    const FitCase& c = GetParam();
    QBScrollZoomEngine engine;
    engine.setContentSize(c.content);
    engine.setBoundsSize(c.bounds);
    engine.setPadding(c.padding);
    EXPECT_DOUBLE_EQ(engine.minimumZoomScale(), c.minimum);
    EXPECT_DOUBLE_EQ(engine.maximumZoomScale(), c.maximum);
    // Only the limits are set up here, with no zoom call, so the starting zoom must already equal
    // the fit.
    EXPECT_DOUBLE_EQ(engine.zoomScale(), c.minimum) << "a new view starts fitted";
}

// Tall gives 768/2000 = 0.384. Padded gives (1024 - 24)/2000 = 0.5 against 744/1000. Tiny content
// fits at 768/10 = 76.8, which is above the default maximum of 20, so the maximum is expected to
// rise to 76.8.
INSTANTIATE_TEST_SUITE_P(
    Cases, FitRuleTest,
    ::testing::Values(FitCase{"WideContent", {2000, 1000}, {1024, 768}, 0, 0.512, 20},
                      FitCase{"TallContent", {500, 2000}, {1024, 768}, 0, 0.384, 20},
                      FitCase{"PaddingShrinksTheFit", {2000, 1000}, {1024, 768}, 12, 0.5, 20},
                      FitCase{"TinyContentRaisesTheMaximum", {10, 10}, {1024, 768}, 0, 76.8, 76.8}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

// ----- centring -----

struct CenteringCase {
    const char* name;
    QBInputSize content;
    double padding;
    QBInputInsets inset;
    QBInputRect visible;
};

class CenteringTest : public ::testing::TestWithParam<CenteringCase> {};

// Bounds are set before content here, the reverse of FitRuleTest, and the same fit and centring
// are expected.
TEST_P(CenteringTest, FittedContentSitsInTheMiddleOfTheView)
{
    const CenteringCase& c = GetParam();
    QBScrollZoomEngine engine;
    engine.setBoundsSize({1024, 768});
    engine.setContentSize(c.content);
    engine.setPadding(c.padding);
    // An explicit fit, so the insets describe fitted content.
    engine.fitToView();

    const QBInputInsets inset = engine.contentInset();
    EXPECT_DOUBLE_EQ(inset.top, c.inset.top);
    EXPECT_DOUBLE_EQ(inset.left, c.inset.left);
    EXPECT_DOUBLE_EQ(inset.bottom, c.inset.bottom);
    EXPECT_DOUBLE_EQ(inset.right, c.inset.right);
    // The visible rectangle is the view in content units. For Wide, 1024/0.512 = 2000 by 768/0.512
    // = 1500, starting at -128/0.512 = -250.
    const QBInputRect v = engine.visibleContentRect();
    EXPECT_NEAR(v.x, c.visible.x, 1e-9);
    EXPECT_NEAR(v.y, c.visible.y, 1e-9);
    EXPECT_NEAR(v.width, c.visible.width, 1e-9);
    EXPECT_NEAR(v.height, c.visible.height, 1e-9);
    // The content's middle is the view's middle.
    const QBInputPoint mid = engine.viewPointForContentPoint({c.content.width / 2, c.content.height / 2});
    EXPECT_NEAR(mid.x, 512, 1e-9);
    EXPECT_NEAR(mid.y, 384, 1e-9);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CenteringTest,
    ::testing::Values(
        // 0.512: 1024 x 512 on screen, 128 points above and below.
        CenteringCase{"Wide", {2000, 1000}, 0, {128, 0, 128, 0}, {0, -250, 2000, 1500}},
        // 0.384: 192 x 768 on screen, 416 points left and right.
        CenteringCase{"Tall", {500, 2000}, 0, {0, 416, 0, 416}, {-1083.3333333333333, 0, 2666.6666666666665, 2000}},
        // 0.5: 1000 x 500 on screen, padding 12 left and right, 134 above and below.
        CenteringCase{"Padded", {2000, 1000}, 12, {134, 12, 134, 12}, {-24, -268, 2048, 1536}}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

TEST(ZoomedInTest, NoInsetWhereTheZoomedContentFillsTheView)
{
    QBScrollZoomEngine engine;
    engine.setBoundsSize({1024, 768});
    engine.setContentSize({2000, 1000});
    engine.setZoomScale(1.0, false);
    // At scale 1 the 2000 x 1000 content exceeds 1024 x 768 in both directions, so nothing is left
    // to centre.
    EXPECT_EQ(engine.contentInset(), (QBInputInsets{}));
    EXPECT_TRUE((QBInputRect{0, 0, 2000, 1000}).contains(engine.visibleContentRect()));
}

// ----- geometry changes -----

TEST(GeometryChangeTest, FittedViewStaysFittedWhenTheViewResizes)
{
    QBScrollZoomEngine engine;
    engine.setContentSize({2000, 1000});
    engine.setBoundsSize({1024, 768});
    // After the swap the fit is the smaller of 768/2000 = 0.384 and 1024/1000, and a fitted view
    // is expected to follow it.
    engine.setBoundsSize({768, 1024});  // rotated
    EXPECT_DOUBLE_EQ(engine.minimumZoomScale(), 0.384);
    EXPECT_DOUBLE_EQ(engine.zoomScale(), 0.384);
    const QBInputPoint mid = engine.viewPointForContentPoint({1000, 500});
    EXPECT_NEAR(mid.x, 384, 1e-9);
    EXPECT_NEAR(mid.y, 512, 1e-9);
}

TEST(GeometryChangeTest, ZoomedViewKeepsItsZoomWithinTheNewLimits)
{
    QBScrollZoomEngine engine;
    engine.setContentSize({2000, 1000});
    engine.setBoundsSize({1024, 768});
    engine.setZoomScale(2.0, false);
    // A padding change must not reset a view that the user zoomed in.
    engine.setPadding(20);
    EXPECT_DOUBLE_EQ(engine.zoomScale(), 2.0);
    // Lowering the limit below the current zoom is expected to clamp the zoom down to it.
    engine.setMaximumZoom(1.5);
    EXPECT_DOUBLE_EQ(engine.zoomScale(), 1.5);
}

// ----- double-tap levels -----

struct LevelCase {
    const char* name;
    double current;
    double next;
};

class DoubleTapLevelTest : public ::testing::TestWithParam<LevelCase> {};

TEST_P(DoubleTapLevelTest, LevelsCycleAndStrayZoomsGoBackToTheFit)
{
    const LevelCase& c = GetParam();
    // With a fit of 0.512 and a factor of 3, the levels are 0.512, 1.536 and 4.608.
    const QBDoubleTapLevels levels;  // three levels, factor 3
    EXPECT_NEAR(levels.nextScale(c.current, 0.512), c.next, 1e-12);
}

// A scale off every level, even by 1e-7 as in AlmostALevel, is expected to return to the fit
// rather than step up.
INSTANTIATE_TEST_SUITE_P(Cases, DoubleTapLevelTest,
                         ::testing::Values(LevelCase{"FitToThreeTimes", 0.512, 1.536},
                                           LevelCase{"ThreeToNineTimes", 0.512 * 3.0, 4.608},
                                           LevelCase{"NineTimesBackToFit", 0.512 * 9.0, 0.512},
                                           LevelCase{"AfterAPinch", 1.0, 0.512},
                                           LevelCase{"AlmostALevel", 1.5360001, 0.512}),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

// Two levels with a factor of 4 alternate between the fit and four times the fit.
TEST(DoubleTapLevelCountTest, LevelCountAndFactorShapeTheCycle)
{
    const QBDoubleTapLevels two{2, 4.0};
    EXPECT_DOUBLE_EQ(two.nextScale(1.0, 1.0), 4.0);
    EXPECT_DOUBLE_EQ(two.nextScale(4.0, 1.0), 1.0);
}

}  // namespace
