// The before/after layout's arithmetic: margins, canvas, where each picture
// goes, the scale and the output size; the caption's corner; the shadow
// strips.
#include "apps/Vellora/export/BeforeAfterLayout.h"

#include <gtest/gtest.h>
#include <opencv2/core.hpp>

#include <algorithm>

namespace {

struct LayoutCase {
    const char* what;
    cv::Size picture;
    double limit;
    double margin;
    QBSize canvas;
    QBPoint after;
    cv::Size output;
};

class BeforeAfterLayoutCases : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(BeforeAfterLayoutCases, MarginCanvasPlacesAndOutput)
{
    const LayoutCase& c = GetParam();
    const auto layout = BeforeAfterLayout::forPictureSize(c.picture, c.limit);
    ASSERT_TRUE(layout);
    EXPECT_EQ(layout->margin, c.margin);
    EXPECT_EQ(layout->canvasSize, c.canvas);
    const double w = c.picture.width, h = c.picture.height;
    EXPECT_EQ(layout->beforeRect, (QBRect{c.margin, c.margin, w, h}));
    EXPECT_EQ(layout->afterRect, (QBRect{c.after.x, c.after.y, w, h})) << "the after picture takes the before's size";
    EXPECT_EQ(layout->outputSize, c.output);
    EXPECT_DOUBLE_EQ(layout->scale, std::min({1.0, c.limit / c.canvas.width, c.limit / c.canvas.height}));
}

INSTANTIATE_TEST_SUITE_P(Sizes, BeforeAfterLayoutCases,
    ::testing::Values(
        // Portrait: side by side, shrunk to the limit.
        LayoutCase{"portrait", {1000, 1500}, 2048, 22, {2066, 1544}, {1044, 22}, {2048, 1530}},
        // Landscape: stacked, the same numbers transposed.
        LayoutCase{"landscape", {1500, 1000}, 2048, 22, {1544, 2066}, {22, 1044}, {1530, 2048}},
        // Within the limit: never enlarged. 600 × 400 is landscape, so stacked.
        LayoutCase{"small", {600, 400}, 2048, 9, {618, 827}, {9, 418}, {618, 827}},
        // A square stands side by side.
        LayoutCase{"square", {1000, 1000}, 2048, 15, {2045, 1030}, {1030, 15}, {2045, 1030}},
        // 3000 × 0.015 and 4135 × (2048 ÷ 4135) both fall just short of a
        // whole number in floating point; the result must not.
        LayoutCase{"whole products", {2000, 3000}, 2048, 45, {4135, 3090}, {2090, 45}, {2048, 1530}},
        // No margin below 67 pixels; a single pixel still has a layout.
        LayoutCase{"one pixel", {1, 1}, 2048, 0, {2, 1}, {1, 0}, {2, 1}},
        // A sliver under a small limit keeps one pixel across.
        LayoutCase{"sliver", {20000, 10}, 10, 300, {20600, 920}, {300, 610}, {10, 1}}),
    [](const auto& info) {
        std::string name = info.param.what;
        std::replace(name.begin(), name.end(), ' ', '_');
        return name;
    });

TEST(BeforeAfterLayoutTest, LongerSideIsExactlyTheLimitWhenShrunk)
{
    // Rounding the scaled sides down in single (or even double) precision
    // leaves thousands of canvases one pixel short of the limit.
    for (int width = 700; width <= 9000; width += 7) {
        for (const cv::Size picture : {cv::Size(width, width * 3 / 2), cv::Size(width * 4 / 3, width)}) {
            const auto layout = BeforeAfterLayout::forPictureSize(picture, 2048);
            ASSERT_TRUE(layout);
            if (std::max(layout->canvasSize.width, layout->canvasSize.height) <= 2048)
                continue;
            ASSERT_EQ(std::max(layout->outputSize.width, layout->outputSize.height), 2048) << picture.width << "x" << picture.height;
        }
    }
}

TEST(BeforeAfterLayoutTest, NoLayoutForNothing)
{
    EXPECT_FALSE(BeforeAfterLayout::forPictureSize({0, 100}, 2048));
    EXPECT_FALSE(BeforeAfterLayout::forPictureSize({100, 0}, 2048));
    EXPECT_FALSE(BeforeAfterLayout::forPictureSize({100, 100}, 0));
    EXPECT_FALSE(BeforeAfterLayout::forPictureSize({100, 100}, -5));
}

TEST(BeforeAfterLayoutTest, AfterPictureOfAnotherShapeIsCutToTheBeforeShape)
{
    const struct {
        cv::Size after, before;
        cv::Rect shown;
    } cases[] = {
        {{500, 750}, {1000, 1500}, {0, 0, 500, 750}},      // another resolution: all of it, scaled
        {{1009, 1500}, {1000, 1500}, {0, 0, 1009, 1500}},  // within rounding of the same shape
        {{1000, 1000}, {1000, 1500}, {166, 0, 667, 1000}}, // wider: the middle
        {{1500, 1000}, {1000, 1500}, {416, 0, 667, 1000}},
        {{600, 1200}, {1000, 1000}, {0, 300, 600, 600}},   // taller: the middle
    };
    for (const auto& c : cases)
        EXPECT_EQ(afterPictureSourceRect(c.after, c.before), c.shown) << c.after.width << "x" << c.after.height;
}

struct CaptionCase {
    QBRect picture;
    QBSize caption;
    QBRect expected;
};

TEST(BeforeAfterLayoutTest, CaptionIsAQuarterOfThePictureInItsBottomRightCorner)
{
    const CaptionCase cases[] = {
        // 250 × 62.5, 15 units (1 % of 1500) in from the bottom-right corner.
        {{22, 22, 1000, 1500}, {200, 50}, {757, 1444.5, 250, 62.5}},
        // Landscape: the inset comes from the width.
        {{22, 22, 1500, 1000}, {200, 50}, {1132, 913.25, 375, 93.75}},
        // Under a hundred units there is no inset.
        {{0, 0, 80, 60}, {40, 10}, {60, 55, 20, 5}},
    };
    for (const auto& c : cases) {
        const QBRect rect = captionRectFromImageRect(c.picture, c.caption);
        EXPECT_DOUBLE_EQ(rect.x, c.expected.x);
        EXPECT_DOUBLE_EQ(rect.y, c.expected.y);
        EXPECT_DOUBLE_EQ(rect.width, c.expected.width);
        EXPECT_DOUBLE_EQ(rect.height, c.expected.height);
    }
    EXPECT_TRUE(captionRectFromImageRect({0, 0, 100, 100}, {0, 10}).isNull());
}

TEST(BeforeAfterLayoutTest, ShadowStripsFrameThePicture)
{
    const BeforeAfterShadowRects strips = shadowRectsAroundRect({22, 22, 1000, 1500});
    EXPECT_EQ(strips.top, (QBRect{15, 14, 1014, 8}));
    EXPECT_EQ(strips.bottom, (QBRect{15, 1522, 1014, 6}));
    EXPECT_EQ(strips.left, (QBRect{15, 14, 7, 1514}));
    EXPECT_EQ(strips.right, (QBRect{1022, 14, 7, 1514}));
}

}  // namespace
