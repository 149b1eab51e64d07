// Reshape on a headless canvas, driven by touches as a user would: the
// brush each device and button gives, pushes and pinches through the
// canvas's recognisers, a stroke that starts beside the picture, a second
// finger, a violent flick, the tool's undo back to the exact working picture,
// accept and cancel, and the tips.
#include "apps/Vellora/tools/shared/tests/BrushToolStage.h"

#include "common/QBKit/input/QBTouchSource.h"
#include "apps/Vellora/tools/VelloraToolTable.h"
#include "apps/Vellora/tools/reshape/ReshapeViewController.h"
#include "apps/Vellora/tools/reshape/tests/GridWarpMeshStage.h"

#include <cmath>
#include <map>

namespace {

// The chrome as far as Reshape uses it.
struct ReshapeChrome : QBToolChrome {
    // Tests read these maps with at(), so a control the tool never reported makes the lookup throw
    // rather than read as false.
    std::map<std::string, bool> enabled;
    std::map<std::string, bool> selected;
    // Holds only sliders the tool has set, so a slider the tool never set reads as nullopt through
    // sliderValue. The phone case expects exactly that.
    std::map<std::string, double> sliders;
    // Tips are kept in the order they were shown, each with its anchor, so a test can count them
    // to see that a tip came only once.
    std::vector<std::pair<QBToolTip, std::string>> tips;
    std::vector<std::string> helpPages;

    void setControlEnabled(const std::string& name, bool value) override { enabled[name] = value; }
    void setControlSelected(const std::string& name, bool value) override { selected[name] = value; }
    // The names come back in the map's sorted key order, not in the order the tool set them.
    std::vector<std::string> sliderNames() const override
    {
        std::vector<std::string> names;
        for (const auto& [name, value] : sliders)
            names.push_back(name);
        return names;
    }
    std::optional<double> sliderValue(const std::string& name) const override
    {
        const auto found = sliders.find(name);
        return found == sliders.end() ? std::nullopt : std::optional<double>(found->second);
    }
    void setSliderValue(const std::string& name, double value) override { sliders[name] = value; }
    // Only the page is recorded; the double argument is ignored.
    void showHelp(const std::string& page, double) override { helpPages.push_back(page); }
    void showTip(QBToolTip tip, const std::string& anchor) override { tips.emplace_back(tip, anchor); }
};

class ReshapeToolTest : public BrushToolStage {
protected:
    // The fixture's default picture is also 160 x 120. That is why the push test can compare
    // strokes given in view points against rectangles given in picture pixels.
    static constexpr QBSize kView {160, 120};

    // Reshape from the tool table, appeared on a canvas over `picture`.
    std::unique_ptr<ReshapeViewController> present(bool tablet, const cv::Mat& picture)
    {
        // stage() builds the session over the picture for the chosen device and view size;
        // presentAgain() then makes and shows the tool.
        stage(tablet, picture, kView);
        return presentAgain();
    }
    // Another Reshape on the same session (a later visit).
    std::unique_ptr<ReshapeViewController> presentAgain()
    {
        // The table hands back the tool through its base type.
        auto made = VelloraToolTable::entry(VelloraFeatureReshape).make(*host);
        auto* reshape = dynamic_cast<ReshapeViewController*>(made.get());
        // If the cast fails, `made` still owns the object and frees it on return.
        if (!reshape)
            return nullptr;
        // Ownership moves to the typed pointer only after the cast has succeeded.
        made.release();
        std::unique_ptr<ReshapeViewController> tool(reshape);
        // The chrome is attached before the appearance calls, so whatever the tool reports while
        // it appears lands in `recording`.
        tool->setChrome(&recording);
        host->setView(tool->qbView());
        tool->loadViewIfNeeded();
        tool->viewWillAppear(false);
        tool->viewDidAppear(false);
        // A first frame is drawn at once, so content() reads a rendered picture even before any
        // touch.
        host->renderNow();
        return tool;
    }
    void dismiss(std::unique_ptr<ReshapeViewController>& tool)
    {
        tool->viewWillDisappear(false);
        tool->viewDidDisappear(false);
        // The host's view is cleared before the tool is destroyed.
        host->setView(nullptr);
        tool.reset();
    }

    // One finger through the points (view points), a frame after each event.
    void drag(ReshapeViewController& tool, const std::vector<QBPoint>& points)
    {
        // The points list must hold at least one point. With a single point, no update is sent,
        // and the touch begins and ends at the same place.
        QBTouchSource touches(*tool.qbView());
        // Each drag starts a second after the previous one, which keeps timestamps increasing
        // across drags.
        now += 1;
        touches.touchBegin(1, {points.front().x, points.front().y}, now);
        for (std::size_t i = 1; i < points.size(); ++i) {
            // Updates are 16 ms apart, about one frame at 60 Hz. Each update is flushed to the
            // recognisers and followed by any render it requested.
            now += 0.016;
            touches.touchUpdate(1, {points[i].x, points[i].y}, now);
            touches.flush();
            host->renderIfRequested();
        }
        // The end is stamped one frame after the last update. `now` is not advanced here; the next
        // drag's one-second step covers that.
        touches.touchEnd(1, {points.back().x, points.back().y}, now + 0.016);
        host->renderIfRequested();
    }
    // Returns steps + 1 evenly spaced points, both ends included; `steps` must be positive. For
    // example, line({50, 60}, {80, 60}, 10) gives x = 50, 53, ..., 80 at y = 60.
    static std::vector<QBPoint> line(QBPoint from, QBPoint to, int steps)
    {
        std::vector<QBPoint> points;
        for (int i = 0; i <= steps; ++i)
            points.push_back({from.x + (to.x - from.x) * i / steps, from.y + (to.y - from.y) * i / steps});
        return points;
    }

    // content() is what the canvas shows. working() is the session's picture, which changes only
    // on accept.
    cv::Mat content() { return state->commonContentTexture->matrix(); }
    cv::Mat working() { return state->workingTexture->matrix(); }
    // This is the largest absolute difference in any channel of any pixel, so 0 means identical.
    // Both mats must have the same size and type.
    static int difference(const cv::Mat& a, const cv::Mat& b)
    {
        return static_cast<int>(cv::norm(a, b, cv::NORM_INF));
    }

    // This is a fixture member, so cases that rebuild the session reset it by hand.
    ReshapeChrome recording;
    // This is the clock of the synthesised touches, in seconds.
    double now = 0;
    const cv::Mat picture = GridWarpMeshStage::detailedPicture({160, 120});
};

TEST_F(ReshapeToolTest, OpensWithItsButtonsAndTheBrushOfItsDevice)
{
    struct Case {
        bool tablet;
        std::uint64_t rows;
        unsigned preset;
        BrushParams brush;
        std::optional<double> slider;
    };
    // The tablet's expected sigma, 0.0995 * 0.25 + 0.0005 = 0.025375, and the later steps fit
    // sigma = 0.0005 + 0.0995 * s^2 for a size slider at s. Here s = 0.5, which gives s^2 = 0.25.
    const Case cases[] = {
        {false, 100, ReshapeViewController::kPhonePreset, {0.6, 100, 0.05}, std::nullopt},
        {true, 140, ReshapeViewController::kSliderPreset, {0.45, 100, 0.0995 * 0.25 + 0.0005}, 0.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tablet ? "tablet" : "phone");
        // `recording` is cleared by hand because it lives outside the staged session.
        recording = {};
        auto tool = present(c.tablet, picture);
        ASSERT_TRUE(tool);
        EXPECT_EQ(tool->name(), "Reshape");
        EXPECT_EQ(tool->helpFilename(), "ReshapeHelp");
        ASSERT_TRUE(tool->gridMesh());
        EXPECT_EQ(tool->gridMesh()->size().numRows, c.rows);
        EXPECT_EQ(tool->gridMesh()->texture(), state->workingTexture);
        EXPECT_EQ(tool->brushPreset(), c.preset);
        EXPECT_NEAR(tool->getInvariant(), 1, 1e-9) << "the whole picture fits";
        const BrushParams brush = tool->brushParams();
        EXPECT_DOUBLE_EQ(brush.translationScaling, c.brush.translationScaling);
        EXPECT_DOUBLE_EQ(brush.maxTranslationValue, c.brush.maxTranslationValue);
        EXPECT_NEAR(brush.sigma, c.brush.sigma, 1e-9);
        EXPECT_EQ(recording.sliderValue(ReshapeViewController::kSizeSlider), c.slider);
        EXPECT_FALSE(recording.enabled.at(QBToolControl::kUndo));
        EXPECT_TRUE(recording.selected.at(ReshapeViewController::kPushButton));
        EXPECT_FALSE(tool->pinchAttached());
        EXPECT_EQ(tool->qbView()->navigationMode(), QBNavigationMode::TwoFingers) << "two fingers navigate";
        EXPECT_FALSE(tool->changed());
        EXPECT_EQ(difference(content(), picture), 0);
        dismiss(tool);
        // The session is rebuilt so the next case can stage a different device.
        TearDown();
        SetUp();
    }
}

TEST_F(ReshapeToolTest, TheBrushFollowsTheButtonsTheSliderAndTheZoom)
{
    auto tool = present(true, picture);
    struct Step {
        std::function<void()> action;
        BrushParams brush;
    };
    // Expected brushes: fine push gives 0.01. Push restores the slider's 0.025375. Size 1 gives
    // 0.0005 + 0.0995 = 0.1, and size 0 gives 0.0005. Resize keeps the current brush. Zooming to
    // an 80 x 60 rect of the 160 x 120 view is a 2x zoom, and the fine push is divided by the same
    // 4.
    const Step steps[] = {
        {[&] { tool->toolButtonPressed(ReshapeViewController::kFinePushButton); }, {0.3, 0.1, 0.01}},
        {[&] { tool->toolButtonPressed(ReshapeViewController::kPushButton); }, {0.45, 100, 0.025375}},
        {[&] { tool->brushSizeChanged(1); }, {0.8, 100, 0.1}},
        {[&] { tool->brushSizeChanged(0); }, {0.1, 100, 0.0005}},
        {[&] { tool->toolButtonPressed(ReshapeViewController::kResizeButton); }, {0.1, 100, 0.0005}},
        // Twice the zoom: a quarter of the falloff in grid units, the same on the screen.
        {[&] { tool->qbView()->zoomToRect({40, 30, 80, 60}, false); }, {0.1, 100, 0.0005 / 4}},
        {[&] { tool->toolButtonPressed(ReshapeViewController::kFinePushButton); }, {0.3, 0.1, 0.01 / 4}},
    };
    for (std::size_t i = 0; i < std::size(steps); ++i) {
        SCOPED_TRACE(i);
        steps[i].action();
        const BrushParams brush = tool->brushParams();
        EXPECT_NEAR(brush.translationScaling, steps[i].brush.translationScaling, 1e-7);
        EXPECT_DOUBLE_EQ(brush.maxTranslationValue, steps[i].brush.maxTranslationValue);
        EXPECT_NEAR(brush.sigma, steps[i].brush.sigma, 1e-7);
    }
    EXPECT_NEAR(tool->getInvariant(), 2, 1e-9);
    // The preview of a slider value: 1000 sigma^0.4.
    EXPECT_NEAR(ReshapeViewController::sizeSliderValueToBrushSize(0.5), 1000 * std::pow(0.025375, 0.4), 1e-3);
    EXPECT_NEAR(ReshapeViewController::sizeSliderValueToBrushSize(1), 1000 * std::pow(0.1, 0.4), 1e-3);
    dismiss(tool);
}

TEST_F(ReshapeToolTest, APushMovesThePictureUnderTheFingerAndUndoGivesItBackExactly)
{
    auto tool = present(true, picture);
    // With the fit above, s = 0.3 gives sigma = 0.0005 + 0.0995 * 0.09 = 0.009455.
    tool->brushSizeChanged(0.3);  // a falloff of about 27 points
    // The finger moves 30 points right along y = 60, so the rect checked below (x 40 to 90, y 45
    // to 75) spans the stroke.
    drag(*tool, line({50, 60}, {80, 60}, 10));
    EXPECT_TRUE(tool->changed());
    EXPECT_TRUE(recording.enabled.at(QBToolControl::kUndo));
    EXPECT_FALSE(tool->duringReshape());
    EXPECT_EQ(tool->gridMesh()->invertedTriangleCount(), 0u);
    const cv::Mat pushed = content();
    EXPECT_GT(difference(pushed(cv::Rect(40, 45, 50, 30)), picture(cv::Rect(40, 45, 50, 30))), 40);
    // Beyond the falloff the picture is untouched, byte for byte.
    EXPECT_EQ(difference(pushed(cv::Rect(125, 0, 35, 120)), picture(cv::Rect(125, 0, 35, 120))), 0);
    EXPECT_EQ(difference(pushed(cv::Rect(0, 0, 160, 15)), picture(cv::Rect(0, 0, 160, 15))), 0);
    EXPECT_EQ(difference(working(), picture), 0) << "the working picture waits for accept";

    tool->toolButtonPressed(QBToolControl::kUndo);
    // A render follows the undo so that content() reads the restored picture.
    host->renderIfRequested();
    EXPECT_FALSE(tool->changed());
    EXPECT_FALSE(recording.enabled.at(QBToolControl::kUndo));
    EXPECT_EQ(difference(content(), picture), 0);
    dismiss(tool);
}

TEST_F(ReshapeToolTest, AStrokeThatStartsBesideThePictureDoesNothing)
{
    // A portrait picture in a landscape canvas: margins left and right.
    const cv::Mat portrait = GridWarpMeshStage::detailedPicture({90, 120});
    auto tool = present(false, portrait);
    const QBPoint picturePoint = tool->contentPointForViewPoint({80, 60});
    ASSERT_NEAR(picturePoint.x, 45, 1) << "the picture sits in the middle";
    // The stroke starts at x 10, inside the left margin, and crosses into the picture at about x
    // 35. It must still change nothing, because the stroke is judged by where it begins.
    drag(*tool, line({10, 60}, {80, 60}, 10));
    EXPECT_FALSE(tool->changed());
    EXPECT_FALSE(tool->gridMesh()->canUndo());
    EXPECT_EQ(tool->gridMesh()->grid(), tool->gridMesh()->originalGrid());
    EXPECT_EQ(difference(content(), portrait), 0);
    dismiss(tool);
}

TEST_F(ReshapeToolTest, ASecondFingerEndsThePush)
{
    auto tool = present(false, picture);
    QBTouchSource touches(*tool->qbView());
    touches.touchBegin(1, {60, 60}, 1.0);
    // Five updates of 3 points each move finger 1 from x 60 to 75, enough to start a push.
    for (int i = 1; i <= 5; ++i) {
        touches.touchUpdate(1, {60.0 + 3 * i, 60}, 1.0 + 0.016 * i);
        touches.flush();
    }
    ASSERT_TRUE(tool->duringReshape());
    ASSERT_NE(tool->gridMesh()->grid(), tool->gridMesh()->originalGrid());
    touches.touchBegin(2, {110, 80}, 1.1);
    // The grid is snapshotted right after the second finger begins. From then on, moving both
    // fingers must leave it untouched.
    const auto atSecondFinger = tool->gridMesh()->grid();
    for (int i = 1; i <= 10; ++i) {
        touches.touchUpdate(1, {75.0 + 3 * i, 60.0 + 2 * i}, 1.1 + 0.016 * i);
        touches.touchUpdate(2, {110.0 + 3 * i, 80.0 + 2 * i}, 1.1 + 0.016 * i);
        touches.flush();
    }
    EXPECT_FALSE(tool->duringReshape());
    EXPECT_EQ(tool->gridMesh()->grid(), atSecondFinger) << "two fingers navigate, they do not push";
    // Both touches are ended before dismissal.
    touches.touchEnd(1, {105, 80}, 1.4);
    touches.touchEnd(2, {140, 100}, 1.4);
    dismiss(tool);
}

TEST_F(ReshapeToolTest, AViolentFlickOnAZoomedPictureFoldsNoTriangle)
{
    // A 320 x 240 picture in the 160 x 120 view, zoomed to a 40 x 30 rect of the view.
    auto tool = present(true, GridWarpMeshStage::detailedPicture({320, 240}));
    tool->qbView()->zoomToRect({120, 90, 40, 30}, false);  // 4x
    tool->toolButtonPressed(ReshapeViewController::kFinePushButton);
    // Across the canvas and back in a few events, as fast as a finger goes.
    drag(*tool, {{20, 60}, {150, 62}, {10, 58}, {155, 70}, {80, 60}});
    // Each event jumps up to about 145 points, so the mesh must guard every step against folding.
    // lastStepScale() below 1 shows that the guard scaled a step down.
    drag(*tool, {{80, 20}, {82, 110}, {78, 10}, {80, 115}});
    EXPECT_TRUE(tool->changed());
    EXPECT_EQ(tool->gridMesh()->invertedTriangleCount(), 0u);
    EXPECT_LT(tool->gridMesh()->lastStepScale(), 1) << "the flick needed the guard";
    dismiss(tool);
}

TEST_F(ReshapeToolTest, APinchInTheResizeModeEnlargesTheRegionBetweenTheFingers)
{
    auto tool = present(true, picture);
    // Resize is pressed twice. The single tip expected below shows the second press brings no
    // second tip.
    tool->toolButtonPressed(ReshapeViewController::kResizeButton);
    tool->toolButtonPressed(ReshapeViewController::kResizeButton);
    EXPECT_TRUE(tool->pinchAttached());
    EXPECT_EQ(tool->qbView()->navigationMode(), QBNavigationMode::OneFinger);
    ASSERT_EQ(recording.tips.size(), 1u) << "the resize tip comes the first time only";
    EXPECT_EQ(recording.tips[0].first, QBToolTip::ReshapePinchToResize);
    EXPECT_EQ(recording.tips[0].second, ReshapeViewController::kResizeButton);

    QBTouchSource touches(*tool->qbView());
    now += 1;
    touches.touchBegin(1, {70, 60}, now);
    touches.touchBegin(2, {90, 60}, now);
    // The fingers start 20 points apart around view x 80 and spread 2 points each per frame. After
    // 12 frames they are at 46 and 114, 68 apart.
    for (int i = 1; i <= 12; ++i) {
        touches.touchUpdate(1, {70.0 - 2 * i, 60}, now + 0.016 * i);
        touches.touchUpdate(2, {90.0 + 2 * i, 60}, now + 0.016 * i);
        touches.flush();
        host->renderIfRequested();
    }
    touches.touchEnd(1, {46, 60}, now + 0.3);
    touches.touchEnd(2, {114, 60}, now + 0.3);
    host->renderIfRequested();
    EXPECT_TRUE(tool->changed());
    EXPECT_FALSE(tool->duringReshape());
    EXPECT_TRUE(recording.enabled.at(QBToolControl::kUndo));
    // The centre stays; points right of it moved right, left of it moved left.
    const QBPoint centre = tool->currentCenter();
    EXPECT_NEAR(centre.x, 0.5, 0.01);
    const auto& grid = *tool->gridMesh();
    // The tablet mesh has 140 rows, so row 70 is its middle row.
    const std::uint64_t cols = grid.size().numCols, row = 70, centreCol = cols / 2;
    const auto movedX = [&](std::uint64_t col) {
        // The grid stores x and y interleaved per vertex in row-major order. Index 2 * (row * cols
        // + col) is therefore the x of vertex (row, col).
        const std::uint64_t i = 2 * (row * cols + col);
        return grid.grid()[i] - grid.originalGrid()[i];
    };
    EXPECT_GT(movedX(centreCol + 6), 0);
    EXPECT_LT(movedX(centreCol - 6), 0);
    EXPECT_GT(tool->sigmaFactorForResize(), 0);
    EXPECT_LT(tool->sigmaFactorForResize(), 1.5);
    EXPECT_EQ(grid.invertedTriangleCount(), 0u);

    // One finger navigates here: it pushes nothing.
    const auto pinched = tool->gridMesh()->grid();
    drag(*tool, line({60, 60}, {100, 60}, 10));
    EXPECT_EQ(tool->gridMesh()->grid(), pinched);
    // The whole pinch is a single undo step, and the one-finger drag adds none.
    EXPECT_EQ(tool->gridMesh()->undoCount(), 1u);
    dismiss(tool);
}

TEST_F(ReshapeToolTest, FortyStrokesUndoneThroughTheToolEndOnTheWorkingPicture)
{
    auto tool = present(false, picture);
    tool->toolButtonPressed(ReshapeViewController::kFinePushButton);
    // Each stroke moves 20 points right and 5 down in 4 steps. Each starts 1 point further right
    // and 2 points lower than the one before.
    for (int stroke = 0; stroke < 40; ++stroke) {
        const double y = 20 + 2 * stroke;
        drag(*tool, line({30.0 + stroke, y}, {50.0 + stroke, y + 5}, 4));
    }
    ASSERT_GT(difference(content(), picture), 40);
    int undos = 0;
    // Undo is pressed until the tool disables it. The cap of 100 stops the loop if it never does.
    while (recording.enabled.at(QBToolControl::kUndo) && undos < 100) {
        tool->toolButtonPressed(QBToolControl::kUndo);
        ++undos;
    }
    // Only the final state is read, so one render after all the undos is enough.
    host->renderIfRequested();
    EXPECT_EQ(undos, static_cast<int>(GridWarpMesh::kUndoDepth));
    EXPECT_FALSE(tool->changed());
    // After the last undo the tool allows, whatever the depth, the canvas must hold the working
    // picture exactly.
    EXPECT_EQ(difference(content(), picture), 0);
    dismiss(tool);
}

TEST_F(ReshapeToolTest, AcceptKeepsTheWarpedPictureAndCancelTheWorkingOne)
{
    for (const bool accept : {true, false}) {
        SCOPED_TRACE(accept ? "accept" : "cancel");
        auto tool = present(false, picture);
        drag(*tool, line({60, 60}, {85, 70}, 8));
        const cv::Mat warped = content();
        ASSERT_GT(difference(warped, picture), 40);
        // Forward accepts: the working picture takes the warp. Backward cancels: both pictures
        // stay as they were.
        if (accept)
            tool->forwardTouchUpInside();
        else
            tool->backwardTouchUpInside();
        EXPECT_EQ(difference(working(), accept ? warped : picture), 0);
        EXPECT_EQ(difference(content(), accept ? warped : picture), 0);
        dismiss(tool);
        // The session is rebuilt because an accept has changed its working picture.
        TearDown();
        SetUp();
    }
}

TEST_F(ReshapeToolTest, TheZoomTipComesOnTheVisitAfterTheHelpOnce)
{
    // presentAgain() keeps the session and `recording`, so help pages and tips accumulate across
    // the three visits.
    auto first = present(true, picture);
    EXPECT_EQ(recording.helpPages, std::vector<std::string> {"ReshapeHelp"});
    EXPECT_TRUE(recording.tips.empty());
    dismiss(first);
    auto second = presentAgain();
    ASSERT_EQ(recording.tips.size(), 1u);
    EXPECT_EQ(recording.tips[0].first, QBToolTip::ReshapeZoomForSmallerRegions);
    EXPECT_EQ(recording.tips[0].second, QBToolControl::kBottomView);
    dismiss(second);
    auto third = presentAgain();
    EXPECT_EQ(recording.tips.size(), 1u);
    EXPECT_EQ(recording.helpPages.size(), 1u);
    dismiss(third);
}

}  // namespace
