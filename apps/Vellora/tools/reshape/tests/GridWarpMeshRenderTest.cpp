// What the warp grid renders, in the default and the strict ES 2.0 context:
// the untouched grid gives the picture back byte for byte (also after a
// hundred strokes undone, and for a panorama drawn in 16-bit bands); a moved
// area is the picture read bilinearly at the moved coordinates, no softer;
// rendering only the rectangle a step reports changes nothing else; and
// drawing the untouched cells as plain rectangles gives what the whole grid
// gives, pixel for pixel.
#include "apps/Vellora/tools/reshape/tests/GridWarpMeshStage.h"

#include "apps/Vellora/tools/shared/tests/BrushEffectHarness.h"

#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include <random>

namespace {

using namespace GridWarpMeshStage;

const BrushParams kPhoneBrush {0.6, 100, 0.05};

class GridWarpMeshRenderTest : public QBGLTest {
protected:
    static int largestDifference(const cv::Mat& a, const cv::Mat& b, const cv::Mat& where = {})
    {
        return BrushEffectHarness::largestDifference(a, b, where);
    }
    static double meanDifference(const cv::Mat& a, const cv::Mat& b)
    {
        cv::Mat difference;
        cv::absdiff(a, b, difference);
        const cv::Scalar mean = cv::mean(difference);
        return (mean[0] + mean[1] + mean[2]) / 3;
    }
    // Pixels that differ in any channel.
    static cv::Mat changedPixels(const cv::Mat& a, const cv::Mat& b)
    {
        cv::Mat difference, grey;
        cv::absdiff(a, b, difference);
        cv::cvtColor(difference, grey, cv::COLOR_RGBA2GRAY);
        return grey > 0;
    }
};

TEST_F(GridWarpMeshRenderTest, TheUntouchedGridGivesThePictureBackExactly)
{
    struct Case {
        const char* name;
        cv::Mat picture;
        std::uint64_t rows;
        GridIndexWidth width;
    };
    const auto portrait = BrushEffectHarness::portrait();
    ASSERT_TRUE(portrait) << "the demonstration portrait is missing";
    const Case cases[] = {
        {"portrait", portrait->matrix(), 140, GridIndexWidth::Automatic},
        {"noise 640x480", detailedPicture({640, 480}), 140, GridIndexWidth::Automatic},
        {"odd 333x257 on a phone grid", detailedPicture({333, 257}, 3), 100, GridIndexWidth::Automatic},
        {"5:1 panorama", detailedPicture({1000, 200}, 4), 140, GridIndexWidth::Automatic},
        {"5:1 panorama in 16-bit bands", detailedPicture({1000, 200}, 4), 140, GridIndexWidth::Bits16},
        {"portrait picture 240x700", detailedPicture({240, 700}, 5), 140, GridIndexWidth::Bits16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto grid = mesh(texture(c.picture), c.rows, c.width);
        const cv::Mat rendered = render(*grid);
        ASSERT_FALSE(rendered.empty());
        EXPECT_EQ(largestDifference(rendered, c.picture), 0);
        EXPECT_EQ(cv::countNonZero(changedPixels(rendered, c.picture)), 0);
    }
}

TEST_F(GridWarpMeshRenderTest, AHundredStrokesUndoneGiveTheUndeformedPictureBack)
{
    const cv::Mat picture = detailedPicture({480, 360});
    auto grid = mesh(texture(picture), 140);
    std::mt19937 random(9);
    std::uniform_real_distribution<double> unit(0, 1);
    for (int stroke = 0; stroke < 100; ++stroke) {
        grid->addToUndo();
        for (int event = 0; event < 3; ++event)
            grid->warp(WarpKind::OneDirection,
                push({unit(random), unit(random) * 0.75}, float(unit(random) - 0.5) * 0.1f, 0.03f, kPhoneBrush));
    }
    const cv::Mat warped = render(*grid);
    EXPECT_GT(largestDifference(warped, picture), 50) << "the strokes must have changed the picture";
    while (grid->canUndo())
        grid->undo();
    EXPECT_EQ(largestDifference(render(*grid), picture), 0);
}

TEST_F(GridWarpMeshRenderTest, AMovedAreaIsThePictureReadBilinearlyWithoutExtraBlur)
{
    const cv::Mat picture = detailedPicture({480, 360}, 11);
    for (const GridIndexWidth width : {GridIndexWidth::Automatic, GridIndexWidth::Bits16}) {
        auto grid = mesh(texture(picture), 140, width);
        // A cheek pushed inwards, then a region enlarged by a pinch.
        for (int event = 0; event < 8; ++event)
            grid->warp(WarpKind::OneDirection, push({0.3 + 0.005 * event, 0.4}, 0.006f, 0.001f, {0.45, 100, 0.01}));
        for (int event = 0; event < 5; ++event)
            grid->warp(WarpKind::Scale, scale({0.7, 0.35}, 0.08, {0.45, 100, 0.004}));
        const cv::Mat rendered = render(*grid);
        const cv::Mat reference = bilinearReference(*grid, picture);
        // The GPU reads with 8-bit weights; the reference is exact.
        EXPECT_LE(largestDifference(rendered, reference), 3);
        EXPECT_LT(meanDifference(rendered, reference), 0.3);

        // As sharp as the reads: the moved areas keep the fine detail exact
        // bilinear reads leave (a blur pass would take much of it).
        const cv::Rect cheek = BrushEffectHarness::inPicture(picture.size(), 0.25, 0.45, 0.15, 0.15);
        const cv::Rect region = BrushEffectHarness::inPicture(picture.size(), 0.62, 0.38, 0.15, 0.15);
        for (const cv::Rect& moved : {cheek, region}) {
            ASSERT_GT(largestDifference(rendered(moved), picture(moved)), 30) << "the area must have moved";
            EXPECT_GT(BrushEffectHarness::fineDetail(rendered, moved),
                0.97 * BrushEffectHarness::fineDetail(reference, moved));
        }
        BrushEffectHarness::preview(width == GridIndexWidth::Bits16 ? "reshape-bands" : "reshape", rendered);
    }
}

TEST_F(GridWarpMeshRenderTest, APanoramaWarpsTheSameInOneCallAndInSixteenBitBands)
{
    const cv::Mat panorama = detailedPicture({1000, 200}, 13);
    auto whole = mesh(texture(panorama), 140);
    auto bands = mesh(texture(panorama), 140, GridIndexWidth::Bits16);
    ASSERT_GE(bands->drawCallsForWholeGrid(), 2u);
    // Pushes across the band boundary (row 92 of 140, y = 0.131) and at the far end.
    for (GridWarpMesh* grid : {whole.get(), bands.get()}) {
        for (int event = 0; event < 10; ++event) {
            grid->warp(WarpKind::OneDirection, push({0.5, 0.12 + 0.002 * event}, 0.0f, 0.004f, {0.6, 100, 0.002}));
            grid->warp(WarpKind::OneDirection, push({0.95, 0.1}, -0.004f, 0.0f, {0.6, 100, 0.002}));
        }
        EXPECT_EQ(grid->invertedTriangleCount(), 0u);
    }
    ASSERT_EQ(whole->grid(), bands->grid());
    const cv::Mat one = render(*whole), split = render(*bands);
    EXPECT_EQ(largestDifference(one, split), 0);
    EXPECT_LE(largestDifference(split, bilinearReference(*bands, panorama)), 3);
    // Both ends of the panorama moved.
    const cv::Mat changed = changedPixels(split, panorama);
    EXPECT_GT(cv::countNonZero(changed(cv::Rect(450, 0, 100, 200))), 500);
    EXPECT_GT(cv::countNonZero(changed(cv::Rect(900, 0, 100, 200))), 500);
    EXPECT_EQ(cv::countNonZero(changed(cv::Rect(0, 0, 300, 200))), 0);
    BrushEffectHarness::preview("reshape-panorama", split);
}

TEST_F(GridWarpMeshRenderTest, RenderingOnlyTheReportedRectangleGivesTheWholeRendering)
{
    struct Case {
        const char* name;
        cv::Size picture;
        GridIndexWidth width;
        bool thirtyTwoBitsWherePresent;  // the grid is beyond 16-bit indices
    };
    const Case cases[] = {
        {"480x360", {480, 360}, GridIndexWidth::Automatic, false},
        {"480x360 asked for 16-bit indices", {480, 360}, GridIndexWidth::Bits16, false},
        {"5:1 panorama", {1000, 200}, GridIndexWidth::Automatic, true},
        {"5:1 panorama in 16-bit bands", {1000, 200}, GridIndexWidth::Bits16, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const cv::Mat picture = detailedPicture(c.picture, 17);
        auto grid = mesh(texture(picture), 140, c.width);
        // Only a grid beyond 16 bits draws with 32-bit indices.
        if (!c.thirtyTwoBitsWherePresent)
            EXPECT_FALSE(grid->uses32BitIndices());
        const QBSize dims = grid->dims();
        cv::Mat content = picture.clone();
        QBRect everything = QBRect::null();
        std::mt19937 random(3);
        std::uniform_real_distribution<double> unit(0, 1);
        for (int event = 0; event < 25; ++event) {
            const bool pushing = event % 5 != 4;
            const QBPoint centre {dims.width * (0.2 + 0.6 * unit(random)), dims.height * (0.2 + 0.6 * unit(random))};
            const QBRect changed = pushing
                ? grid->warp(WarpKind::OneDirection, push(centre, float(unit(random) - 0.5) * 0.08f,
                                                         float(unit(random) - 0.5) * 0.08f, {0.45, 100, 0.004}))
                : grid->warp(WarpKind::Scale, scale(centre, -0.3, {0.45, 100, 0.004}));
            const QBRect rect = grid->contentRectForGridRect(changed, 1);
            everything = everything.unionWith(rect);
            // As the canvas does: render only what changed over the last content.
            content = render(*grid, rect, content);
        }
        EXPECT_GT(grid->movedCellCount(), 0u);
        const cv::Mat whole = render(*grid);
        EXPECT_EQ(largestDifference(content, whole), 0);
        EXPECT_EQ(grid->invertedTriangleCount(), 0u);
        // And the rectangles were the steps' own, not the picture.
        EXPECT_LT(everything.width * everything.height, 0.9 * picture.total());
    }
}

TEST_F(GridWarpMeshRenderTest, TheSplitDrawGivesWhatTheWholeGridGives)
{
    struct Case {
        const char* name;
        cv::Size picture;
        GridIndexWidth width;
        QBPoint push;   // where the strokes go (the pinch goes beside them)
        QBPoint pinch;
        float strength;  // of the pushes: the panorama's cells are a fifth as tall
    };
    const Case cases[] = {
        {"480x360", {480, 360}, GridIndexWidth::Automatic, {0.4, 0.35}, {0.65, 0.4}, 1},
        {"480x360 in 16-bit indices", {480, 360}, GridIndexWidth::Bits16, {0.4, 0.35}, {0.65, 0.4}, 1},
        // Across the boundary of the first two bands (row 92 of 140).
        {"5:1 panorama in 16-bit bands", {1000, 200}, GridIndexWidth::Bits16, {0.5, 0.13}, {0.9, 0.1}, 0.2f},
        {"5:1 panorama", {1000, 200}, GridIndexWidth::Automatic, {0.5, 0.13}, {0.9, 0.1}, 0.2f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const cv::Mat picture = detailedPicture(c.picture, 19);
        auto grid = mesh(texture(picture), 140, c.width);
        const std::uint64_t cells = (grid->size().numRows - 1) * (grid->size().numCols - 1);
        const QBRect whole {0, 0, double(picture.cols), double(picture.rows)};
        // Both ways over the whole picture; and split over only the
        // rectangle the steps reported, drawn over the last rendering, as the
        // canvas does.
        cv::Mat last = picture.clone();
        const auto compare = [&](const char* step, const QBRect& changed) {
            SCOPED_TRACE(step);
            grid->setDrawPath(GridWarpMesh::DrawPath::WholeGrid);
            const cv::Mat reference = render(*grid);
            grid->setDrawPath(GridWarpMesh::DrawPath::Split);
            const cv::Mat split = render(*grid);
            ASSERT_FALSE(split.empty());
            EXPECT_EQ(largestDifference(split, reference), 0);
            EXPECT_EQ(cv::countNonZero(changedPixels(split, reference)), 0);
            const QBRect rect = grid->contentRectForGridRect(changed, 1).intersection(whole);
            ASSERT_FALSE(rect.isEmpty()) << "the step moved nothing (step scale " << grid->lastStepScale() << ")";
            EXPECT_EQ(largestDifference(render(*grid, rect, last), reference), 0);
            last = reference;
        };
        compare("untouched", whole);
        EXPECT_EQ(grid->movedCellCount(), 0u);

        const BrushParams brush {0.45, 100, 0.004};
        grid->addToUndo();
        QBRect changed = QBRect::null();
        for (int event = 0; event < 6; ++event)
            changed = changed.unionWith(grid->warp(WarpKind::OneDirection,
                push({c.push.x + 0.004 * event, c.push.y}, 0.012f * c.strength, 0.004f * c.strength, brush)));
        ASSERT_FALSE(changed.isNull());
        // The split draw must really split: some cells moved, most did not.
        EXPECT_GT(grid->movedCellCount(), 0u);
        EXPECT_LT(grid->movedCellCount(), cells / 4);
        EXPECT_GT(grid->untouchedRectangleCount(), 0u);
        compare("a push", changed);
        const cv::Mat afterPush = last.clone();

        grid->addToUndo();
        const std::uint64_t afterFirstStroke = grid->movedCellCount();
        changed = grid->warp(WarpKind::OneDirection, push({c.push.x + 0.01, c.push.y}, -0.006f * c.strength, 0.002f * c.strength, brush));
        compare("a second push", changed);
        grid->undo();
        EXPECT_EQ(grid->movedCellCount(), afterFirstStroke);
        compare("an undo", whole);
        EXPECT_EQ(largestDifference(last, afterPush), 0);

        grid->addToUndo();
        changed = QBRect::null();
        for (int event = 0; event < 4; ++event)
            changed = changed.unionWith(grid->warp(WarpKind::Scale, scale(c.pinch, 0.1, brush)));
        compare("a pinch", changed);
        EXPECT_EQ(grid->invertedTriangleCount(), 0u);

        while (grid->canUndo())
            grid->undo();
        EXPECT_EQ(grid->movedCellCount(), 0u);
        compare("everything undone", whole);
        EXPECT_EQ(largestDifference(render(*grid), picture), 0);
    }
}

}  // namespace
