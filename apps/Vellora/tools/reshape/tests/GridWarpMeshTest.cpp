// The warp grid on the CPU side: its layout for pictures of every shape, what
// one push or scale step moves and by how much, the fold-over guard under
// violent and extreme input, and the bounded history back to the undeformed
// grid.
#include "apps/Vellora/tools/reshape/tests/GridWarpMeshStage.h"

#include "common/QBKit/texture/QBTexture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace {

using namespace GridWarpMeshStage;

// The tablet's Push at the slider's middle, the phone's, and Fine.
const BrushParams kSliderBrush {0.45, 100, 0.025375};
const BrushParams kPhoneBrush {0.6, 100, 0.05};
const BrushParams kFineBrush {0.3, 0.1, 0.01};

class GridWarpMeshTest : public QBGLTest {
protected:
    std::unique_ptr<GridWarpMesh> meshOver(cv::Size size, std::uint64_t rows,
        GridIndexWidth width = GridIndexWidth::Automatic)
    {
        return mesh(texture(cv::Mat(size, CV_8UC4, cv::Scalar(120, 130, 140, 255))), rows, width);
    }

    static QBPoint point(const GridWarpMesh& mesh, std::uint64_t row, std::uint64_t col)
    {
        const std::uint64_t i = 2 * (row * mesh.size().numCols + col);
        return {mesh.grid()[i], mesh.grid()[i + 1]};
    }

    static QBPoint originalPoint(const GridWarpMesh& mesh, std::uint64_t row, std::uint64_t col)
    {
        const std::uint64_t i = 2 * (row * mesh.size().numCols + col);
        return {mesh.originalGrid()[i], mesh.originalGrid()[i + 1]};
    }

    static bool borderUnmoved(const GridWarpMesh& mesh)
    {
        const std::uint64_t rows = mesh.size().numRows, cols = mesh.size().numCols;
        for (std::uint64_t r = 0; r < rows; ++r)
            for (std::uint64_t c = 0; c < cols; ++c)
                if ((r == 0 || c == 0 || r + 1 == rows || c + 1 == cols) && point(mesh, r, c) != originalPoint(mesh, r, c))
                    return false;
        return true;
    }

    // What the step would do without the guard: the displacement function
    // applied to every interior point within the cut-off.
    static std::size_t invertedAfterUnguardedStep(const GridWarpMesh& mesh, WarpKind kind, const WarpParams& params)
    {
        GridWarpMesh::Grid grid = mesh.grid();
        const auto move = kind == WarpKind::OneDirection ? mesh.getWarpOneDirectionBlock(params)
                                                         : mesh.getWarpScaleBlock(params);
        const float sigma = static_cast<float>(params.brushParams.sigma);
        const std::uint64_t rows = mesh.size().numRows, cols = mesh.size().numCols;
        for (std::uint64_t r = 1; r + 1 < rows; ++r)
            for (std::uint64_t c = 1; c + 1 < cols; ++c) {
                const std::uint64_t i = 2 * (r * cols + c);
                const float d2 = GridWarpMesh::distanceSquaredFrom({grid[i], grid[i + 1]}, params.center);
                if (d2 > sigma * GridWarpMesh::kFalloffCutoff)
                    continue;
                const auto moved = move(grid[i], grid[i + 1], std::exp(-d2 / sigma));
                grid[i] = moved[0];
                grid[i + 1] = moved[1];
            }
        std::size_t inverted = 0;
        for (std::uint64_t r = 0; r + 1 < rows; ++r)
            for (std::uint64_t c = 0; c + 1 < cols; ++c) {
                const std::uint64_t p = r * cols + c;
                for (const auto& t : {std::array<std::uint64_t, 3> {p, p + 1, p + cols + 1},
                         std::array<std::uint64_t, 3> {p, p + cols + 1, p + cols}}) {
                    const double area = (double(grid[2 * t[1]]) - grid[2 * t[0]]) * (double(grid[2 * t[2] + 1]) - grid[2 * t[0] + 1])
                        - (double(grid[2 * t[1] + 1]) - grid[2 * t[0] + 1]) * (double(grid[2 * t[2]]) - grid[2 * t[0]]);
                    inverted += area <= 0;
                }
            }
        return inverted;
    }
};

// --- Layout ---------------------------------------------------------------------

TEST_F(GridWarpMeshTest, TheGridFollowsThePicturesShape)
{
    struct Case {
        cv::Size picture;
        std::uint64_t rows;
        QBSize dims;
        std::uint64_t cols;
    };
    const Case cases[] = {
        {{2048, 1536}, 140, {1, 0.75}, 187},    // a landscape photograph on a tablet
        {{1536, 2048}, 140, {0.75, 1}, 105},    // a portrait
        {{1536, 2048}, 100, {0.75, 1}, 75},     // a portrait on a phone
        {{1000, 200}, 140, {1, 0.2}, 700},      // a 5:1 panorama: 98000 points
        {{512, 512}, 140, {1, 1}, 140},
        {{10, 1000}, 140, {0.01, 1}, 2},        // a sliver: lround(1.4) is below 3
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.picture << " rows " << c.rows);
        const QBSize textureSize {double(c.picture.width), double(c.picture.height)};
        EXPECT_NEAR(GridWarpMesh::dimsFor(textureSize).width, c.dims.width, 1e-12);
        EXPECT_NEAR(GridWarpMesh::dimsFor(textureSize).height, c.dims.height, 1e-12);
        const GridSize size = GridWarpMesh::gridSizeFor(textureSize, c.rows);
        EXPECT_EQ(size.numRows, c.rows);
        EXPECT_EQ(size.numCols, c.cols);
        EXPECT_EQ(size.numGridPoints(), c.rows * c.cols);
        EXPECT_EQ(size.numTriangles(), 2 * (c.rows - 1) * (c.cols - 1));
        EXPECT_EQ(size.numIndices(), 3 * size.numTriangles());
    }
}

TEST_F(GridWarpMeshTest, PointsStartEvenlyOverThePictureWithTheirOwnTextureCoordinates)
{
    auto grid = meshOver({400, 300}, 31);
    ASSERT_EQ(grid->size(), (GridSize {31, 41}));
    EXPECT_EQ(grid->grid(), grid->originalGrid());
    const auto corner = point(*grid, 30, 40);
    EXPECT_NEAR(corner.x, 1, 1e-6);
    EXPECT_NEAR(corner.y, 0.75, 1e-6);
    EXPECT_NEAR(point(*grid, 10, 20).x, 0.5, 1e-6);
    EXPECT_NEAR(point(*grid, 10, 20).y, 0.25, 1e-6);
    // Texture coordinates: the point divided by the picture's extent.
    const std::uint64_t i = 2 * (10 * 41 + 20);
    EXPECT_NEAR(grid->texCoords()[i], 0.5, 1e-6);
    EXPECT_NEAR(grid->texCoords()[i + 1], 1.0 / 3, 1e-6);
    // Cell (1, 2): (P, P+1, P+C+1) and (P, P+C+1, P+C).
    const std::uint32_t p = 1 * 41 + 2;
    const std::vector<std::uint32_t> cell(grid->indices().begin() + 6 * (1 * 40 + 2),
        grid->indices().begin() + 6 * (1 * 40 + 2) + 6);
    EXPECT_EQ(cell, (std::vector<std::uint32_t> {p, p + 1, p + 42, p, p + 42, p + 41}));
    EXPECT_EQ(grid->invertedTriangleCount(), 0u);
}

TEST_F(GridWarpMeshTest, SixteenBitIndicesSplitAPanoramaIntoBandsThatFitThem)
{
    // 140 x 700 points are more than 16-bit indices reach.
    auto split = meshOver({1000, 200}, 140, GridIndexWidth::Bits16);
    EXPECT_FALSE(split->uses32BitIndices());
    EXPECT_EQ(split->cellRowsPerDraw(), 65536u / 700 - 1);
    EXPECT_EQ(split->drawCallsForWholeGrid(), 2u);
    // The indices of one band, counted from its first point, all fit.
    EXPECT_LT(*std::max_element(split->indices().begin(), split->indices().end()), 65536u);
    EXPECT_EQ(split->indices().size(), 6 * split->cellRowsPerDraw() * 699);

    // A picture whose grid fits 16 bits is one band.
    EXPECT_EQ(meshOver({640, 480}, 140, GridIndexWidth::Bits16)->drawCallsForWholeGrid(), 1u);
    // Where the context has 32-bit indices (Mesa has them in both modes)
    // the panorama is one call.
    auto whole = meshOver({1000, 200}, 140);
    if (whole->uses32BitIndices()) {
        EXPECT_EQ(whole->drawCallsForWholeGrid(), 1u);
        EXPECT_EQ(*std::max_element(whole->indices().begin(), whole->indices().end()), 140u * 700 - 1);
    }
}

// --- One step ---------------------------------------------------------------------

TEST_F(GridWarpMeshTest, APushMovesPointsByTheGaussianWeightOfTheirDistance)
{
    auto grid = meshOver({400, 400}, 41);  // points 0.025 apart
    const QBPoint centre = point(*grid, 20, 20);
    const QBRect changed = grid->warp(WarpKind::OneDirection, push(centre, 0.02f, -0.01f, kSliderBrush));
    EXPECT_EQ(grid->lastStepScale(), 1) << "a gentle push needs no limit";
    // Under the finger: the full scaled translation.
    EXPECT_NEAR(point(*grid, 20, 20).x - centre.x, 0.45 * 0.02, 1e-6);
    EXPECT_NEAR(point(*grid, 20, 20).y - centre.y, -0.45 * 0.01, 1e-6);
    // Four points away (d^2 = 0.01): exp(-0.01 / sigma).
    const double weight = std::exp(-0.01 / kSliderBrush.sigma);
    EXPECT_NEAR(point(*grid, 20, 24).x - originalPoint(*grid, 20, 24).x, 0.45 * 0.02 * weight, 1e-6);
    // Beyond sigma * ln 20 (d^2 = 0.09 > 0.076) nothing moves.
    EXPECT_EQ(point(*grid, 20, 32), originalPoint(*grid, 20, 32));
    EXPECT_EQ(point(*grid, 8, 20), originalPoint(*grid, 8, 20));
    // The changed rectangle holds every moved point.
    EXPECT_LE(changed.x, originalPoint(*grid, 20, 30).x);
    EXPECT_GE(changed.maxX(), originalPoint(*grid, 20, 30).x);
    EXPECT_LT(changed.maxX(), originalPoint(*grid, 20, 33).x);
}

TEST_F(GridWarpMeshTest, FineMovesNoPointMoreThanATenthPerStepHoweverFastTheFinger)
{
    auto grid = meshOver({400, 400}, 41);
    const auto before = grid->grid();
    // A flick across the whole picture in one event, on a zoomed-out fine brush.
    grid->warp(WarpKind::OneDirection, push({0.5, 0.5}, 3.0f, -2.0f, {0.3, 0.1, 0.05}));
    for (std::size_t i = 0; i < before.size(); ++i)
        EXPECT_LE(std::fabs(grid->grid()[i] - before[i]), 0.1f + 1e-6f) << i;
    EXPECT_EQ(grid->invertedTriangleCount(), 0u);
}

TEST_F(GridWarpMeshTest, ScaleStepsEnlargeAndShrinkAroundTheCentre)
{
    struct Case {
        double amount;
        int direction;  // +1 away from the centre, -1 towards it, 0 not at all
    };
    // A pinch of scale 1 gives amount 0; scale 0.5 gives -1; scale 1.2 gives 0.2.
    const Case cases[] = {{0, 0}, {0.2, 1}, {-1, -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.amount);
        auto grid = meshOver({400, 400}, 41);
        const QBRect changed = grid->warp(WarpKind::Scale, scale(point(*grid, 20, 20), c.amount, kSliderBrush));
        EXPECT_EQ(changed.isNull(), c.direction == 0);
        // The centre stays; a point to its right moves right (or left) and not up or down.
        EXPECT_EQ(point(*grid, 20, 20), originalPoint(*grid, 20, 20));
        const double moved = point(*grid, 20, 23).x - originalPoint(*grid, 20, 23).x;
        EXPECT_EQ((moved > 0) - (moved < 0), c.direction);
        EXPECT_NEAR(point(*grid, 20, 23).y, originalPoint(*grid, 20, 23).y, 1e-7);
        EXPECT_EQ(grid->invertedTriangleCount(), 0u);
    }
}

// --- Bad input ---------------------------------------------------------------------

TEST_F(GridWarpMeshTest, PushesAtTheBordersAndCornersMoveNoBorderPointAndFoldNothing)
{
    const QBPoint places[] = {{0, 0}, {1, 0}, {0, 0.75}, {1, 0.75}, {0.5, 0}, {0.5, 0.75}, {0, 0.4}, {1, 0.4},
        {-0.2, -0.2}, {1.3, 0.4}};
    const std::array<float, 2> directions[] = {{0.05f, 0}, {-0.05f, 0}, {0, 0.05f}, {0, -0.05f}, {0.04f, 0.04f},
        {-0.04f, -0.04f}};
    for (const QBPoint& place : places) {
        for (const auto& direction : directions) {
            SCOPED_TRACE(::testing::Message() << place.x << "," << place.y << " by " << direction[0] << ","
                                              << direction[1]);
            auto grid = meshOver({400, 300}, 41);
            for (int step = 0; step < 40; ++step) {
                grid->warp(WarpKind::OneDirection, push(place, direction[0], direction[1], kPhoneBrush));
                ASSERT_EQ(grid->invertedTriangleCount(), 0u) << "step " << step;
            }
            EXPECT_TRUE(borderUnmoved(*grid));
        }
    }
}

TEST_F(GridWarpMeshTest, AViolentPushWouldFoldTheGridButTheGuardKeepsEveryTriangle)
{
    auto grid = meshOver({2048, 1536}, 140);
    // A zoomed-in fine brush (sigma for a 4x zoom) and a flick far beyond
    // what its falloff can carry.
    const BrushParams zoomedFine {0.3, 0.1, 0.01 / 16};
    const auto violent = push({0.5, 0.375}, 0.5f, 0.2f, zoomedFine);
    ASSERT_GT(invertedAfterUnguardedStep(*grid, WarpKind::OneDirection, violent), 0u)
        << "the step must be one that folds the grid without the guard";
    grid->warp(WarpKind::OneDirection, violent);
    EXPECT_LT(grid->lastStepScale(), 1);
    EXPECT_GT(grid->lastStepScale(), 0) << "the push still moves, only less";
    EXPECT_EQ(grid->invertedTriangleCount(), 0u);
    EXPECT_NE(grid->grid(), grid->originalGrid());

    // Keeping on pushing the same way only compresses further: never a fold.
    for (int step = 0; step < 60; ++step) {
        grid->warp(WarpKind::OneDirection, push({0.5 + 0.002 * step, 0.375}, 0.5f, 0.2f, zoomedFine));
        ASSERT_EQ(grid->invertedTriangleCount(), 0u) << "step " << step;
    }
}

TEST_F(GridWarpMeshTest, ExtremePinchesNeverTurnATriangleOver)
{
    // Pinches of scale 0.05 (amount -19) and 20 (amount 19), centred on a
    // point and between points, with wide and narrow falloffs.
    const double amounts[] = {-19, -4, -1, 4, 19};
    const double sigmas[] = {0.05, 0.003, 0.001};
    for (const double amount : amounts) {
        for (const double sigma : sigmas) {
            SCOPED_TRACE(::testing::Message() << "amount " << amount << " sigma " << sigma);
            auto grid = meshOver({640, 480}, 100);
            const QBPoint onAPoint = point(*grid, 50, 66);
            for (int step = 0; step < 10; ++step) {
                for (const QBPoint centre : {onAPoint, QBPoint {0.3031, 0.2477}, QBPoint {0.01, 0.01}}) {
                    grid->warp(WarpKind::Scale, scale(centre, amount, {0.45, 100, sigma}));
                    ASSERT_EQ(grid->invertedTriangleCount(), 0u) << "step " << step;
                }
            }
            EXPECT_TRUE(borderUnmoved(*grid));
        }
    }
}

TEST_F(GridWarpMeshTest, AScriptedStormOfRandomStepsLeavesAValidMesh)
{
    auto grid = meshOver({1000, 200}, 140);  // the panorama, 98000 points
    std::mt19937 random(20);
    std::uniform_real_distribution<double> unit(0, 1);
    bool guardWorked = false;
    for (int step = 0; step < 300; ++step) {
        const QBPoint centre {unit(random) * 1.2 - 0.1, unit(random) * 0.3 - 0.05};
        const BrushParams brush {0.1 + 0.7 * unit(random), unit(random) < 0.3 ? 0.1 : 100,
            0.0001 + 0.05 * std::pow(unit(random), 3)};
        if (unit(random) < 0.7) {
            grid->warp(WarpKind::OneDirection, push(centre, float((unit(random) - 0.5) * 0.6),
                                                   float((unit(random) - 0.5) * 0.6), brush));
        } else {
            grid->warp(WarpKind::Scale, scale(centre, (unit(random) - 0.5) * 30, brush));
        }
        guardWorked = guardWorked || grid->lastStepScale() < 1;
        ASSERT_EQ(grid->invertedTriangleCount(), 0u) << "step " << step;
    }
    EXPECT_TRUE(guardWorked);
    EXPECT_TRUE(borderUnmoved(*grid));
}

// --- History ---------------------------------------------------------------------

TEST_F(GridWarpMeshTest, UndoTakesEachStrokeBackExactly)
{
    auto grid = meshOver({400, 300}, 41);
    std::vector<GridWarpMesh::Grid> before;
    for (int stroke = 0; stroke < 3; ++stroke) {
        before.push_back(grid->grid());
        grid->addToUndo();
        for (int event = 0; event < 5; ++event)
            grid->warp(WarpKind::OneDirection, push({0.3 + 0.1 * stroke + 0.01 * event, 0.4}, 0.01f, 0.004f, kPhoneBrush));
    }
    for (int stroke = 2; stroke >= 0; --stroke) {
        ASSERT_TRUE(grid->canUndo());
        grid->undo();
        EXPECT_EQ(grid->grid(), before[static_cast<std::size_t>(stroke)]) << stroke;
    }
    EXPECT_FALSE(grid->canUndo());
    grid->undo();  // nothing left: nothing happens
    EXPECT_EQ(grid->grid(), grid->originalGrid());
}

TEST_F(GridWarpMeshTest, AHundredStrokesAndAHundredUndosEndOnTheUndeformedGrid)
{
    auto grid = meshOver({400, 300}, 41);
    std::mt19937 random(5);
    std::uniform_real_distribution<double> unit(0, 1);
    std::vector<GridWarpMesh::Grid> before;
    for (int stroke = 0; stroke < 100; ++stroke) {
        before.push_back(grid->grid());
        grid->addToUndo();
        grid->warp(WarpKind::OneDirection, push({unit(random), unit(random) * 0.75}, 0.05f, -0.03f, kPhoneBrush));
    }
    EXPECT_EQ(grid->undoCount(), GridWarpMesh::kUndoDepth);
    int undos = 0;
    for (; undos < 100 && grid->canUndo(); ++undos) {
        grid->undo();
        // Until the history's last entry, each undo gives the grid before its stroke.
        if (grid->canUndo()) {
            ASSERT_EQ(grid->grid(), before[static_cast<std::size_t>(99 - undos)]) << undos;
        }
    }
    EXPECT_EQ(undos, 30);
    // The oldest kept entry was a deformed grid, yet the end is the undeformed one.
    EXPECT_NE(before[70], grid->originalGrid());
    EXPECT_EQ(grid->grid(), grid->originalGrid());
    EXPECT_EQ(grid->invertedTriangleCount(), 0u);
}

}  // namespace
