// The crop rectangle's rules without a canvas: where it starts, which handle
// a finger grabs, and that no drag or pinch takes it out of the picture or
// below its smallest size, or loses a fixed ratio.
#include "apps/Vellora/tools/crop/CropGeometry.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace CropGeometry;

// Compares the four fields one by one within the tolerance. The default 1e-4 is loose enough for
// thirds written to four decimals, such as 233.3333.
void expectRect(const QBRect& actual, const QBRect& expected, double tolerance = 1e-4)
{
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.width, expected.width, tolerance);
    EXPECT_NEAR(actual.height, expected.height, tolerance);
}

// Holds when the rectangle lies within [0, content] on both axes, give or take the slack.
bool inside(const QBRect& rect, QBSize content)
{
    constexpr double slack = 1e-3;  // single-precision corner moves
    return rect.x >= -slack && rect.y >= -slack && rect.maxX() <= content.width + slack
        && rect.maxY() <= content.height + slack;
}

// Worked: 1000x500 has a shorter side of 500, so the inset is 50 and the free rectangle is
// 50,50,900,400. Ratio 1 keeps the height of 400, so the width is 400, centred at x = (1000-400)/2
// = 300. For 40x400 at 16:9 the inset is 4, leaving a width of 32, so the height is 32*9/16 = 18,
// centred at y = (400-18)/2 = 191.
TEST(CropGeometryTest, ANewRectangleIsInsetByATenthOfTheShorterSideAndFitsItsRatioInside)
{
    struct Case {
        QBSize content;
        double ratio;
        QBRect expected;
    };
    const Case cases[] = {
        {{1000, 500}, 0, {50, 50, 900, 400}},
        {{1000, 500}, 1, {300, 50, 400, 400}},
        {{1000, 500}, 4.0 / 3, {233.3333, 50, 533.3333, 400}},
        // Very tall and very wide pictures: the ratio decides along the short side.
        {{40, 400}, 16.0 / 9, {4, 191, 32, 18}},
        {{400, 40}, 2.35, {162.4, 4, 75.2, 32}},
        {{400, 40}, 1.0 / 16, {199, 4, 2, 32}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.content.width << "x" << c.content.height << " ratio " << c.ratio);
        const QBRect rect = resetCropRectangleToRatio(c.content, c.ratio);
        expectRect(rect, c.expected);
        EXPECT_TRUE(inside(rect, c.content));
        // Ratio 0 means free, so only fixed ratios are checked against width over height.
        if (c.ratio > 0) {
            EXPECT_NEAR(rect.width / rect.height, c.ratio, 1e-9);
        }
    }
}

// The size is 100 divided by the zoom along the shorter side. At zoom 0.5 that gives 200 on both
// sides when the ratio is 0. At zoom 1 with ratio 2 the height is the shorter side (100) and the
// width is 200. With ratio 0.5 the sides swap.
TEST(CropGeometryTest, TheMinimalSizeIsAHundredScreenPointsAtTheOpeningZoomAlongTheShorterSide)
{
    EXPECT_EQ(minimalCropRectangleSize(0.5, 0), (QBSize {200, 200}));
    EXPECT_EQ(minimalCropRectangleSize(1, 2), (QBSize {200, 100}));
    EXPECT_EQ(minimalCropRectangleSize(1, 0.5), (QBSize {100, 200}));
}

// The rectangle spans x 100..300 and y 100..200. The point (70,60) is 50 from the top-left corner,
// which is beyond reach. The point (115,101) is about 15 from the corner and picks the corner over
// the top edge. The point (50,150) is 50 left of the left edge and counts as no edge.
TEST(CropGeometryTest, ACornerInReachWinsOverANearerEdgeAndEdgesCountOnlyBetweenTheOtherSides)
{
    const QBRect rect {100, 100, 200, 100};
    struct Case {
        QBPoint at;
        CropCorner expected;
    };
    const Case cases[] = {
        {{115, 101}, CropCornerTopLeft},      // 1 from the top edge, 15 from the corner
        {{290, 195}, CropCornerBottomRight},
        {{305, 95}, CropCornerTopRight},       // outside, but within reach of the corner
        {{85, 195}, CropCornerBottomLeft},
        {{200, 90}, CropCornerTop},
        {{200, 210}, CropCornerBottom},
        {{95, 150}, CropCornerLeft},
        {{310, 150}, CropCornerRight},
        {{200, 150}, CropCornerMove},
        {{50, 150}, CropCornerNone},
        {{200, 40}, CropCornerNone},
        // Beyond the corner's reach and not between the sides: no edge either.
        {{70, 60}, CropCornerNone},
    };
    for (const Case& c : cases)
        EXPECT_EQ(cornerAtPoint(rect, c.at, kHandleReach), c.expected) << c.at.x << ", " << c.at.y;
}

// Here maxX is 360 and maxY is 270. A corner dragged outward stops at the picture's edge, while
// the opposite corner stays put. Inward, it stops at the minimal 100: top-left dragged +1000 ends
// at 360-100 = 260 and 270-100 = 170. An edge uses only its own axis component: the top edge moved
// by {500,-10} only changes y, from 30 to 20.
TEST(CropGeometryTest, FreeDragsStayInThePictureAndNeverGoBelowTheMinimalSize)
{
    const QBSize content {400, 300};
    const QBSize minimal {100, 100};
    const QBRect rect {40, 30, 320, 240};
    struct Case {
        CropCorner corner;
        QBPoint offset;
        QBRect expected;
    };
    const Case cases[] = {
        {CropCornerTopLeft, {-1000, -1000}, {0, 0, 360, 270}},
        {CropCornerBottomRight, {1000, 1000}, {40, 30, 360, 270}},
        {CropCornerBottomRight, {-1000, -1000}, {40, 30, 100, 100}},
        {CropCornerTopLeft, {1000, 1000}, {260, 170, 100, 100}},
        {CropCornerTop, {500, -10}, {40, 20, 320, 250}},  // an edge moves along its own axis only
        {CropCornerLeft, {1000, 0}, {260, 30, 100, 240}},
        {CropCornerRight, {-5, 99}, {40, 30, 315, 240}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "corner " << c.corner);
        const QBRect moved = translateCorner(rect, c.corner, c.offset, minimal, content);
        expectRect(moved, c.expected);
    }
}

// The picture is 60x60, below the minimal 100. The rectangle may not shrink, so an inward top-left
// drag leaves it unchanged. Outward {-3,-2} gives 3,4,51,50. A ratio-keeping outward drag of 10
// stops at the picture's edge 60, giving 54. A pinch of 0.5 changes nothing, free or at ratio 1.
TEST(CropGeometryTest, ARectangleBelowTheMinimalSizeOnlyGrowsAndNeverJumps)
{
    // A picture smaller than the minimal size holds a smaller rectangle.
    const QBSize content {60, 60};
    const QBSize minimal {100, 100};
    const QBRect rect {6, 6, 48, 48};
    expectRect(translateCorner(rect, CropCornerTopLeft, {10, 10}, minimal, content), rect);
    expectRect(translateCorner(rect, CropCornerTopLeft, {-3, -2}, minimal, content), {3, 4, 51, 50});
    expectRect(translateCornerKeepingRatio(rect, CropCornerBottomRight, {-3, -3}, 1, minimal, content), rect);
    // Outwards as far as the picture allows.
    expectRect(translateCornerKeepingRatio(rect, CropCornerBottomRight, {10, 10}, 1, minimal, content),
        {6, 6, 54, 54}, 1e-3);
    expectRect(scaleRectangle(rect, 0.5, 0, minimal, content), rect);
    expectRect(scaleRectangle(rect, 0.5, 1, minimal, content), rect);
}

// Every ratio, every corner, and both huge and small offsets in mixed directions are checked
// against the ratio, the picture bounds, the minimal size and the fixed opposite corner.
TEST(CropGeometryTest, RatioKeepingCornerDragsStayOnTheDiagonalInsideThePicture)
{
    const QBSize content {400, 300};
    for (const double ratio : {1.0, 4.0 / 3, 0.5625, 2.35}) {
        const QBSize minimal = minimalCropRectangleSize(2, ratio);  // 50 points
        const QBRect start = resetCropRectangleToRatio(content, ratio);
        for (const CropCorner corner : {CropCornerTopLeft, CropCornerTopRight, CropCornerBottomLeft, CropCornerBottomRight}) {
            for (const QBPoint offset : {QBPoint {-1000, -3}, QBPoint {3, 1000}, QBPoint {1000, 2}, QBPoint {-7, -1000},
                     QBPoint {12, 5}, QBPoint {-12, -5}}) {
                SCOPED_TRACE(testing::Message() << "ratio " << ratio << " corner " << corner << " offset " << offset.x
                                                << ", " << offset.y);
                const QBRect moved = translateCornerKeepingRatio(start, corner, offset, ratio, minimal, content);
                EXPECT_NEAR(moved.width / moved.height, ratio, 1e-3);
                EXPECT_TRUE(inside(moved, content));
                EXPECT_GE(moved.width, minimal.width - 1e-3);
                EXPECT_GE(moved.height, minimal.height - 1e-3);
                // The opposite corner stays where it was.
                const bool left = corner == CropCornerTopLeft || corner == CropCornerBottomLeft;
                const bool top = corner == CropCornerTopLeft || corner == CropCornerTopRight;
                // Dragging a left corner pins the right side (maxX), and dragging a right corner
                // pins x. The same pairing holds vertically on the next line.
                EXPECT_NEAR(left ? moved.maxX() : moved.x, left ? start.maxX() : start.x, 1e-3);
                EXPECT_NEAR(top ? moved.maxY() : moved.y, top ? start.maxY() : start.y, 1e-3);
            }
        }
        // Exact equality: an edge handle with a fixed ratio must return the start rectangle
        // untouched.
        EXPECT_EQ(translateCornerKeepingRatio(start, CropCornerTop, {0, -30}, ratio, minimal, content), start)
            << "with a fixed ratio an edge does not move";
    }
}

TEST(CropGeometryTest, APinchScalesAboutTheCentreWithinThePictureAndTheMinimalSize)
{
    const QBSize content {400, 300};
    const QBSize minimal {100, 100};
    // Free: grows until the picture clips it, shrinks to the minimal size.
    expectRect(scaleRectangle({150, 100, 100, 100}, 1.1, 0, minimal, content), {140, 90, 120, 120});
    // The centre stays at (200,150). Both sides are clamped to the minimal 100, giving x = 200-50
    // = 150.
    expectRect(scaleRectangle({100, 100, 200, 100}, 0.1, 0, minimal, content), {150, 100, 100, 100});
    // A scale of 3 overshoots every side, so the result is clipped to the whole 400x300 picture.
    expectRect(scaleRectangle({50, 50, 300, 200}, 3, 0, minimal, content), {0, 0, 400, 300});
    // A fixed ratio stays, stopped by the nearest side of the picture.
    for (const double scale : {0.01, 0.9, 1.05, 5.0}) {
        // The rectangle is centred at x 180. The minimal size is {133.333, 100}, itself 4:3.
        const QBRect rect = scaleRectangle({100, 90, 160, 120}, scale, 4.0 / 3, {133.333, 100}, content);
        EXPECT_NEAR(rect.width / rect.height, 4.0 / 3, 1e-6) << scale;
        EXPECT_TRUE(inside(rect, content)) << scale;
        EXPECT_GE(rect.height, 100 - 1e-6) << scale;
        EXPECT_NEAR(rect.x + rect.width / 2, 180, 1e-6) << "about the centre, " << scale;
    }
}

TEST(CropGeometryTest, TurnsAndMirrorsCarryTheRectangleAndUndoThemselves)
{
    const QBSize content {400, 300};
    const QBRect rect {10, 20, 100, 50};
    // A clockwise turn maps 400x300 content to 300x400. The new x is 300 - maxY = 300-70 = 230,
    // the new y is the old x (10), and width and height swap.
    expectRect(rotateClockwise(rect, content), {230, 10, 50, 100});
    QBRect turned = rect;
    QBSize size = content;
    for (int i = 0; i < 4; ++i) {
        turned = rotateClockwise(turned, size);
        // The content size swaps with each turn, so each rotateClockwise call gets the size it
        // will turn.
        size = {size.height, size.width};
    }
    expectRect(turned, rect);
    // The mirror reflects x about the width: 400 - (10+100) = 290.
    expectRect(mirror(rect, content), {290, 20, 100, 50});
    expectRect(mirror(mirror(rect, content), content), rect);

    // Normalized, the mirror is taken out; carried back, the turns are undone.
    const QBRect normalized = normalizedCropRectangle(rect, content, true);
    // With mirroring on, the normalized rectangle is the mirrored one divided by the content size.
    expectRect(normalized, {290.0 / 400, 20.0 / 300, 100.0 / 400, 50.0 / 300}, 1e-12);
    const QBRect n {0.1, 0.2, 0.3, 0.4};
    expectRect(normalizedRectBeforeRotation(n, 0), n, 1e-12);
    // One turn undone: x becomes the old y (0.2), y becomes 1 - maxX = 1 - 0.4 = 0.6, and the
    // sides swap. Two turns give 1 - maxX = 0.6 and 1 - maxY = 0.4. Four turns give back the
    // input.
    expectRect(normalizedRectBeforeRotation(n, 1), {0.2, 0.6, 0.4, 0.3}, 1e-12);
    expectRect(normalizedRectBeforeRotation(n, 2), {0.6, 0.4, 0.3, 0.4}, 1e-12);
    expectRect(normalizedRectBeforeRotation(n, 4), n, 1e-12);
}

}  // namespace
