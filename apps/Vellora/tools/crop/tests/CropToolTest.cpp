// Canvas on a headless canvas, driven as its buttons and gestures drive it.
// Every accepted crop is compared pixel for pixel with a CPU cut of the
// picture as the canvas showed it (turned, mirrored, dimmed outside the
// rectangle), on both accept paths: the first crop from the photograph's
// file and a later one from the textures. Also: cancel, an accept that
// changes nothing, the ratios, the mouse, and the trip to the background.
#include "apps/Vellora/tools/VelloraToolTable.h"
#include "apps/Vellora/tools/crop/CropPictures.h"
#include "apps/Vellora/tools/crop/CropViewController.h"
#include "apps/Vellora/tools/shared/tests/BrushEffectHarness.h"
#include "apps/Vellora/tools/shared/tests/BrushToolStage.h"
#include "common/QBKit/app/QBMainThread.h"
#include "common/QBKit/image/QBImage.h"
#include "common/QBKit/input/QBTouchSource.h"
#include "common/QBKit/testing/QBTestEnvironment.h"
#include "platform/storage/QBResources.h"

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <functional>

namespace {

// Keeps deep copies (clone) of both textures the tool hands over, so the test compares what was
// delivered even if the images change later.
struct RecordingCropDelegate : VelloraCropDelegate {
    cv::Mat original, working;
    void croppedOriginalTexture(const QBImage& image) override { original = image.image.clone(); }
    void croppedWorkingTexture(const QBImage& image) override { working = image.image.clone(); }
};

// Records each dismissal's flag in order, so a test can require exactly one accept or one cancel.
struct RecordingDismissals : QBFeatureViewControllerDelegate {
    std::vector<bool> accepted;
    void dismissQBFeatureViewController(QBFeatureViewController&, bool acceptedChanges) override
    {
        accepted.push_back(acceptedChanges);
    }
};

// Opaque noise, every channel in 64…255: no texel equals a dimmed one.
cv::Mat noisePicture(cv::Size size, int seed)
{
    cv::Mat picture(size, CV_8UC4);
    cv::RNG rng(static_cast<uint64_t>(seed));
    // The upper bound of the UNIFORM fill is exclusive, so channels fall in 64..255. At a quarter
    // brightness they become 16..64, and a texel could be both kept and dimmed only at values of 1
    // or below.
    rng.fill(picture, cv::RNG::UNIFORM, 64, 256);
    cv::Mat alpha(size, CV_8UC1, cv::Scalar(255));
    // Channel 3 is overwritten with 255, making every texel opaque.
    cv::insertChannel(alpha, picture, 3);
    return picture;
}

// The picture turned clockwise and then mirrored, as the screen shows it.
cv::Mat displayed(const cv::Mat& picture, unsigned turns, bool mirrored)
{
    // Indexed by turns % 4 - 1: one turn is clockwise, two a half turn, three counter-clockwise.
    // Zero turns keep the clone.
    static const cv::RotateFlags kTurns[] = {cv::ROTATE_90_CLOCKWISE, cv::ROTATE_180, cv::ROTATE_90_COUNTERCLOCKWISE};
    cv::Mat shown = picture.clone();
    if (turns % 4)
        cv::rotate(picture, shown, kTurns[turns % 4 - 1]);
    if (mirrored)
        cv::flip(shown.clone(), shown, 1);
    return shown;
}

bool samePixels(const cv::Mat& a, const cv::Mat& b)
{
    // Size and type are compared first, because norm needs matching matrices. NORM_INF == 0 means
    // every channel of every pixel is equal.
    return a.size() == b.size() && a.type() == b.type() && cv::norm(a, b, cv::NORM_INF) == 0;
}

class CropToolTest : public BrushToolStage {
protected:
    // The picture on a canvas 16 points larger on every side than it (the
    // tool's padding): zoom 1, so one content point is one texel and one
    // screen pixel. `withFile`: the session holds the photograph's file (a
    // lossless PNG of the same pixels), so the first crop cuts from it.
    std::unique_ptr<CropViewController> present(const cv::Mat& picture, bool withFile, bool roomToTurn = false)
    {
        // `roomToTurn`: a square canvas, so that the turned picture is still shown at zoom 1.
        const double longer = std::max(picture.cols, picture.rows);
        // The canvas is 32 points larger than the picture, i.e. 16 of padding per side. With
        // roomToTurn it is square on the longer side.
        stage(false, picture,
            roomToTurn ? QBSize {longer + 32, longer + 32} : QBSize {picture.cols + 32.0, picture.rows + 32.0});
        if (withFile) {
            cv::Mat bgr;
            // imencode expects BGR, so alpha is dropped; the pictures here are opaque.
            cv::cvtColor(picture, bgr, cv::COLOR_RGBA2BGR);
            std::vector<unsigned char> png;
            cv::imencode(".png", bgr, png);
            state->originalImage = png;
            state->originalDownsampledSize = {double(picture.cols), double(picture.rows)};
        }
        // The tool comes back as an owning base pointer. It is released only after the cast
        // succeeds, so on failure `made` still frees it.
        auto made = presentTool(VelloraToolTable::entry(VelloraFeatureCrop).make);
        auto* crop = dynamic_cast<CropViewController*>(made.get());
        if (!crop)
            return nullptr;
        made.release();
        // Both delegates point at fixture members, so accepts and dismissals land in `crops` and
        // `dismissals`.
        crop->cropDelegate = &crops;
        crop->delegate = &dismissals;
        return std::unique_ptr<CropViewController>(crop);
    }

public:
    // Maps a content point through the overlay transform, so drags start where a finger on the
    // canvas would.
    QBPoint onScreen(CropViewController& tool, QBPoint content)
    {
        return tool.qbView()->overlayTransform().apply(content);
    }

    // One begin, a single dragBy step and an end: the whole offset is applied at once.
    void drag(CropViewController& tool, QBPoint fromContent, QBPoint by)
    {
        tool.beginDragAt(onScreen(tool, fromContent));
        tool.dragBy(by);
        tool.endDrag();
    }

protected:
    // Which texels of `shownPicture` the canvas shows undimmed: their
    // bounding rectangle, after checking that every texel inside it is shown
    // as it is and every one outside dimmed.
    cv::Rect keptOnCanvas(CropViewController& tool, const cv::Mat& shownPicture)
    {
        // Renders first, so the frame read back reflects the tool's current state.
        host->renderNow();
        const cv::Mat frame = host->readFrame();
        const QBRect area = onScreenRect(tool);
        // At zoom 1 the on-screen area has exactly the shown picture's size.
        EXPECT_EQ(area.width, shownPicture.cols);
        EXPECT_EQ(area.height, shownPicture.rows);
        const cv::Mat region = frame(cv::Rect(int(area.x), int(area.y), shownPicture.cols, shownPicture.rows));
        cv::Mat kept(region.size(), CV_8UC1, cv::Scalar(0));
        int strangers = 0;
        for (int y = 0; y < region.rows; ++y)
            for (int x = 0; x < region.cols; ++x) {
                const cv::Vec4b s = region.at<cv::Vec4b>(y, x), p = shownPicture.at<cv::Vec4b>(y, x);
                bool same = true, dimmed = true;
                // Only the three colour channels are compared; alpha is ignored. Dimmed allows ±1
                // around a quarter of the picture's value for rounding.
                for (int c = 0; c < 3; ++c) {
                    same = same && s[c] == p[c];
                    dimmed = dimmed && std::abs(s[c] - p[c] * 0.25) <= 1;
                }
                if (same)
                    kept.at<uchar>(y, x) = 255;
                else if (!dimmed)
                    ++strangers;
            }
        // Any texel that is neither kept nor dimmed counts as a stranger.
        EXPECT_EQ(strangers, 0) << "texels neither kept nor dimmed";
        const cv::Rect bounds = cv::boundingRect(kept);
        // The count equals the bounding area only when the kept texels fill the rectangle without
        // holes.
        EXPECT_EQ(cv::countNonZero(kept), bounds.area()) << "the kept texels form one rectangle";
        return bounds;
    }

    QBRect onScreenRect(CropViewController& tool)
    {
        return tool.qbView()->overlayTransform().apply(tool.qbView()->contentBounds());
    }

    // Frames for the "Processing..." activity, then the accept's work.
    void finishAccept()
    {
        for (int i = 0; i < 3; ++i)
            host->clock().step();
    }

    RecordingCropDelegate crops;
    RecordingDismissals dismissals;
};

// `expectedKept` and the expected orientation (`turns`, `mirrored`) describe the picture after the
// edit, as the canvas shows it.
struct CutCase {
    const char* name;
    cv::Size size;
    std::function<void(CropToolTest&, CropViewController&)> edit;
    cv::Rect expectedKept;  // in the picture as shown
    unsigned turns;
    bool mirrored;
};

TEST_F(CropToolTest, EveryAcceptedCropIsExactlyWhatTheRectangleShowedOnBothPaths)
{
    // Enters crop mode and sets the rectangle directly, with no gesture.
    const auto cropping = [](CropToolTest&, CropViewController& tool) {
        tool.cropPressed();
        tool.setCropRectangle({10, 20, 50, 70});
    };
    const CutCase cases[] = {
        {"a rectangle dragged beyond the picture", {240, 180},
            [](CropToolTest& t, CropViewController& tool) {
                tool.cropPressed();
                // The initial rectangle's top-left sits at 18,18, a tenth of the shorter 180.
                // Dragged by -1000 it stops at 0,0, while the bottom-right stays at 240-18 = 222
                // and 180-18 = 162.
                t.drag(tool, {18, 18}, {-1000, -1000});
            },
            {0, 0, 222, 162}, 0, false},
        {"the minimal size", {240, 180},
            [](CropToolTest& t, CropViewController& tool) {
                tool.cropPressed();
                // The bottom-right pulled inward stops at the minimal 100 (zoom 1) from the fixed
                // top-left at 18,18.
                t.drag(tool, {222, 162}, {-1000, -1000});
            },
            {18, 18, 100, 100}, 0, false},
        {"16:9 on a very tall picture", {40, 400},
            [](CropToolTest&, CropViewController& tool) {
                tool.fixedRatioPressed();
                // Index 4 gives the 32x18 rectangle that resetCropRectangleToRatio returns for
                // 16:9 on 40x400.
                tool.ratioPressed(4);
            },
            {4, 191, 32, 18}, 0, false},
        {"2.35:1 on a very wide picture", {400, 40},
            [](CropToolTest&, CropViewController& tool) {
                tool.fixedRatioPressed();
                tool.ratioPressed(5);
            },
            {162, 4, 76, 32}, 0, false},
        {"1:1 turned on its side is still square on a very wide picture", {400, 40},
            [](CropToolTest&, CropViewController& tool) {
                tool.fixedRatioPressed();
                tool.ratioPressed(0);
                // Choosing 1:1 again turns it on its side, which is still square: 32x32 centred at
                // (400-32)/2 = 184.
                tool.ratioPressed(0);
            },
            {184, 4, 32, 32}, 0, false},
        {"four quarter turns", {160, 160},
            [&](CropToolTest& t, CropViewController& tool) {
                cropping(t, tool);
                // Four turns return to orientation 0 with the rectangle where it was.
                for (int i = 0; i < 4; ++i)
                    tool.rotatePressed();
            },
            {10, 20, 50, 70}, 0, false},
        {"mirror twice", {160, 160},
            [&](CropToolTest& t, CropViewController& tool) {
                cropping(t, tool);
                tool.flipPressed();
                tool.flipPressed();
            },
            {10, 20, 50, 70}, 0, false},
        {"a turn, then a mirror", {160, 160},
            [&](CropToolTest& t, CropViewController& tool) {
                cropping(t, tool);
                // On 160x160, a turn maps 10,20,50,70 to x = 160-90 = 70, y = 10, 70x50. The
                // mirror then gives x = 160-140 = 20.
                tool.rotatePressed();
                tool.flipPressed();
            },
            {20, 10, 70, 50}, 1, true},
        {"a mirror, then a turn", {160, 160},
            [&](CropToolTest& t, CropViewController& tool) {
                // Mirroring first gives x = 160-60 = 100. The turn then gives x = 160-90 = 70, y =
                // 100, 70x50. Expressed as turns followed by a mirror, this is three turns and a
                // mirror.
                cropping(t, tool);
                tool.flipPressed();
                tool.rotatePressed();
            },
            {70, 100, 70, 50}, 3, true},
        {"a half turn without cropping", {160, 160},
            [](CropToolTest&, CropViewController& tool) {
                // Turns alone, with no crop rectangle, still make the accept change the picture:
                // the whole turned picture is kept.
                tool.rotatePressed();
                tool.rotatePressed();
            },
            {0, 0, 160, 160}, 2, false},
        {"only a mirror", {160, 160}, [](CropToolTest&, CropViewController& tool) { tool.flipPressed(); },
            {0, 0, 160, 160}, 0, true},
    };
    // The seed rises for every case and path, so no two runs share the same noise.
    int seed = 1;
    for (const CutCase& c : cases) {
        for (const bool fromFile : {true, false}) {
            SCOPED_TRACE(testing::Message() << c.name << (fromFile ? ", from the file" : ", from the textures"));
            const cv::Mat picture = noisePicture(c.size, seed++);
            // Recorders are cleared, so each run sees only its own accept.
            crops = {};
            dismissals = {};
            auto tool = present(picture, fromFile);
            ASSERT_TRUE(tool);
            c.edit(*this, *tool);
            EXPECT_EQ(tool->imageOrientationProperties(), (ImageOrientationProperties {c.turns, c.mirrored}));

            // Accepting leaves the work pending, so the canvas can be read while it still shows
            // the dimmed cut.
            tool->forwardTouchUpInside();
            ASSERT_TRUE(tool->acceptPending());
            // What the canvas shows while "Processing..." (no grid over it).
            const cv::Mat shown = displayed(picture, c.turns, c.mirrored);
            const cv::Rect kept = keptOnCanvas(*tool, shown);
            EXPECT_EQ(kept, c.expectedKept);
            finishAccept();
            ASSERT_EQ(dismissals.accepted, std::vector<bool> {true});

            // The expected result is the displayed picture cut to the kept texels. It is compared
            // against the delegates and against every texture in the state.
            const cv::Mat expected = shown(kept);
            EXPECT_TRUE(samePixels(crops.working, expected)) << "the working picture for the history";
            EXPECT_TRUE(samePixels(crops.original, expected)) << "the original picture for the history";
            EXPECT_TRUE(samePixels(state->workingTexture->matrix(), expected));
            EXPECT_TRUE(samePixels(state->commonContentTexture->matrix(), expected));
            EXPECT_TRUE(samePixels(state->originalTexture->matrix(), expected));
            EXPECT_TRUE(state->cropped);
            EXPECT_FALSE(state->smoothTextureNeedsUpdate);
            ASSERT_TRUE(state->fineSmoothWorkingTexture && state->coarseSmoothWorkingTexture);
            // The smoothed copies' sizes differ from the cut's, so only their aspect is checked,
            // within 35 %.
            const double aspect = double(expected.cols) / expected.rows;
            EXPECT_NEAR(state->coarseSmoothWorkingTexture->size().width / state->coarseSmoothWorkingTexture->size().height,
                aspect, 0.35 * aspect) << "the smoothed copies are cut and turned the same way";
            tool->viewWillDisappear(false);
            tool->viewDidDisappear(false);
        }
    }
}

TEST_F(CropToolTest, APortraitCutTo4By3TurnedAndMirroredIsWhatTheCanvasShowedWithTheGridOverIt)
{
    // The demonstration portrait, narrowed to a 3:4 portrait photograph.
    const cv::Mat bgr = cv::imread((QBTestResourceDirectory() / "demo" / "astronaut.png").string(), cv::IMREAD_COLOR);
    ASSERT_FALSE(bgr.empty());
    cv::Mat picture;
    // A 384x512 (3:4) portrait is cut from column 64 and converted to RGBA like the noise
    // pictures.
    cv::cvtColor(bgr(cv::Rect(64, 0, 384, 512)), picture, cv::COLOR_BGR2RGBA);
    // With `roomToTurn` the canvas is square, so the turned picture stays at zoom 1.
    auto tool = present(picture, true, true);
    ASSERT_TRUE(tool);

    tool->fixedRatioPressed();
    tool->ratioPressed(1);  // 4:3 across the face
    QBRect rect = tool->cropRectangle();
    // The bottom-right corner drag shrinks the frame while keeping 4:3.
    drag(*tool, {rect.maxX(), rect.maxY()}, {-60, -40});  // a smaller frame, still 4:3
    // The point lies inside the earlier rectangle and still inside the smaller one, so this drag
    // moves the whole frame.
    drag(*tool, {rect.x + 60, rect.y + 60}, {0, -25});  // moved up over the face
    tool->rotatePressed();
    tool->flipPressed();
    EXPECT_EQ(tool->imageOrientationProperties(), (ImageOrientationProperties {1, true}));
    rect = tool->cropRectangle();
    EXPECT_NEAR(rect.width / rect.height, 3.0 / 4, 1e-3) << "a 4:3 frame turned with the picture";

    // The grid: dark lines on a light halo along the outline and the thirds,
    // each through the pixel column it falls in.
    host->renderNow();
    const cv::Mat withGrid = host->readFrame().clone();
    BrushEffectHarness::preview("crop-portrait-canvas", withGrid);
    const QBRect onCanvas = tool->qbView()->overlayTransform().apply(rect);
    const int middleY = int(onCanvas.y + onCanvas.height / 2 + 5);
    for (int i = 0; i <= 3; ++i) {
        // For i from 0 to 3, this covers the outline's two sides and both thirds, each at the
        // pixel column its position floors to.
        const int x = int(std::floor(onCanvas.x + i * onCanvas.width / 3));
        SCOPED_TRACE(testing::Message() << "vertical line " << i << " at " << x);
        // Reads the green channel on a row that lies on none of the horizontal lines.
        const auto grey = [&](int at) { return int(withGrid.at<cv::Vec4b>(middleY, at)[1]); };
        EXPECT_LT(grey(x), 30) << "the line";
        EXPECT_GT(grey(x - 2), 150) << "its halo";
        EXPECT_GT(grey(x + 2), 150) << "its halo";
    }

    // Accepted: the picture as the canvas showed it inside the frame (whose
    // edges fall between the texels they round to), dimmed outside it.
    tool->forwardTouchUpInside();
    const cv::Mat shown = displayed(picture, 1, true);
    const int x0 = int(std::lround(rect.x)), y0 = int(std::lround(rect.y));
    // Each frame edge is rounded to its nearest texel boundary.
    const cv::Rect kept(x0, y0, int(std::lround(rect.maxX())) - x0, int(std::lround(rect.maxY())) - y0);
    host->renderNow();
    const QBRect area = onScreenRect(*tool);
    ASSERT_EQ(cv::Size(int(area.width), int(area.height)), shown.size());
    const cv::Mat canvas = host->readFrame()(cv::Rect(int(area.x), int(area.y), shown.cols, shown.rows));
    cv::Mat expectedCanvas;
    // The whole picture at a quarter brightness, with the kept texels then copied back in.
    shown.convertTo(expectedCanvas, CV_8UC4, 0.25);
    shown(kept).copyTo(expectedCanvas(kept));
    cv::Mat difference;
    cv::absdiff(canvas, expectedCanvas, difference);
    cv::Mat colour;
    // Alpha is dropped before comparing, so only colour decides.
    cv::cvtColor(difference, colour, cv::COLOR_RGBA2RGB);
    EXPECT_LE(cv::norm(colour, cv::NORM_INF), 1) << "dimmed outside, as it is inside";
    EXPECT_TRUE(samePixels(canvas(kept), shown(kept)));
    finishAccept();
    ASSERT_EQ(dismissals.accepted, std::vector<bool> {true});
    EXPECT_TRUE(samePixels(crops.working, shown(kept)));
    EXPECT_TRUE(samePixels(crops.original, shown(kept)));
    BrushEffectHarness::preview("crop-portrait-result", crops.working);
    tool->viewWillDisappear(false);
}

TEST_F(CropToolTest, TheFirstCropKeepsTheFileResolutionALaterOneTheTextures)
{
    // The file holds the picture at twice the editing size.
    const cv::Mat large = noisePicture({320, 240}, 41);
    cv::Mat fitted;
    cv::resize(large, fitted, {160, 120}, 0, 0, cv::INTER_AREA);
    auto tool = present(fitted, true);
    cv::Mat bgr;
    cv::cvtColor(large, bgr, cv::COLOR_RGBA2BGR);
    std::vector<unsigned char> png;
    cv::imencode(".png", bgr, png);
    // After presenting, the state's file is replaced by one at twice the size. The middle quarter
    // 40,30,80,60 of the 160x120 view is then 80,60,160,120 in the file.
    state->originalImage = png;
    tool->cropPressed();
    tool->setCropRectangle({40, 30, 80, 60});  // the middle quarter
    tool->forwardTouchUpInside();
    finishAccept();
    // Fitted into the editing size, the quarter needs no shrinking: all of the file's texels.
    EXPECT_TRUE(samePixels(crops.working, large(cv::Rect(80, 60, 160, 120))));

    // Once cropped, the next crop cuts the textures.
    tool->viewWillDisappear(false);
    tool.reset();
    crops = {};
    dismissals = {};
    auto again = presentTool(VelloraToolTable::entry(VelloraFeatureCrop).make);
    auto* second = dynamic_cast<CropViewController*>(again.get());
    ASSERT_TRUE(second);
    second->cropDelegate = &crops;
    second->delegate = &dismissals;
    // The textures now hold the first crop. The second crop must be cut from this copy.
    const cv::Mat before = state->workingTexture->matrix().clone();
    second->cropPressed();
    second->setCropRectangle({0, 0, 80, 60});
    second->forwardTouchUpInside();
    finishAccept();
    EXPECT_TRUE(samePixels(crops.working, before(cv::Rect(0, 0, 80, 60))));
    second->viewWillDisappear(false);
}

TEST_F(CropToolTest, AFileThatDoesNotDecodeFallsBackToTheOriginalTexture)
{
    const cv::Mat picture = noisePicture({160, 120}, 7);
    auto tool = present(picture, false);
    // Bytes that are no PNG. The cut is still expected, from the texture and with the turn
    // applied.
    state->originalImage = std::vector<unsigned char> {'n', 'o', 't', ' ', 'a', ' ', 'p', 'h', 'o', 't', 'o'};
    tool->cropPressed();
    tool->rotatePressed();
    tool->setCropRectangle({10, 10, 100, 100});
    tool->forwardTouchUpInside();
    finishAccept();
    EXPECT_TRUE(samePixels(crops.original, displayed(picture, 1, false)(cv::Rect(10, 10, 100, 100))));
    tool->viewWillDisappear(false);
}

TEST_F(CropToolTest, AcceptingWithNothingToCutIsACancelAndCancelTurnsThePictureBack)
{
    const cv::Mat picture = noisePicture({240, 180}, 3);
    {
        auto tool = present(picture, true);
        tool->cropPressed();
        // A rectangle equal to the content bounds leaves nothing to cut. The accept dismisses as a
        // cancel, no delegate call is made, and the state stays uncropped.
        tool->setCropRectangle(tool->qbView()->contentBounds());
        tool->forwardTouchUpInside();
        EXPECT_FALSE(tool->acceptPending());
        EXPECT_EQ(dismissals.accepted, std::vector<bool> {false});
        EXPECT_TRUE(crops.working.empty());
        EXPECT_FALSE(state->cropped);
        tool->viewWillDisappear(false);
    }
    dismissals = {};
    auto tool = present(picture, true);
    // Turning changes the working texture right away, to 180x240. Going back must restore the
    // original pixels and orientation 0.
    tool->rotatePressed();
    EXPECT_EQ(state->workingTexture->size(), (QBSize {180, 240}));
    EXPECT_EQ(tool->qbView()->contentSize(), (QBSize {180, 240})) << "the canvas shows the turned picture";
    tool->backwardTouchUpInside();
    EXPECT_EQ(dismissals.accepted, std::vector<bool> {false});
    EXPECT_TRUE(samePixels(state->workingTexture->matrix(), picture));
    EXPECT_TRUE(samePixels(state->commonContentTexture->matrix(), picture));
    EXPECT_EQ(tool->imageOrientationProperties().rotateState, 0u);
    tool->viewWillDisappear(false);
}

TEST_F(CropToolTest, RatiosTurnOnTheirSideWhenChosenAgainAndWithThePicture)
{
    auto tool = present(noisePicture({240, 180}, 5), false);
    // Pressing the fixed ratio enters cropping and shows the ratio popover.
    tool->fixedRatioPressed();
    EXPECT_TRUE(tool->isCropping());
    EXPECT_TRUE(tool->ratioPopoverShown());
    tool->ratioPressed(1);  // 4:3
    EXPECT_FLOAT_EQ(float(tool->fixedRatio()), 4.0f / 3);
    EXPECT_NEAR(tool->cropRectangle().width / tool->cropRectangle().height, 4.0 / 3, 1e-5);
    // Choosing the same ratio again turns it on its side: 4:3 becomes 3:4 and flipOrientation is
    // set.
    tool->ratioPressed(1);
    EXPECT_FLOAT_EQ(float(tool->fixedRatio()), 3.0f / 4);
    EXPECT_NEAR(tool->cropRectangle().width / tool->cropRectangle().height, 3.0 / 4, 1e-5);
    EXPECT_TRUE(tool->flipOrientation());
    // The turned picture turns the 3:4 frame back to 4:3, which clears flipOrientation.
    tool->rotatePressed();
    EXPECT_NEAR(tool->fixedRatio(), 4.0 / 3, 1e-6) << "the turned 3:4 frame is 4:3 on the turned picture";
    EXPECT_FALSE(tool->flipOrientation());
    EXPECT_NEAR(tool->cropRectangle().width / tool->cropRectangle().height, 4.0 / 3, 1e-5);

    // With a fixed ratio an edge does not move; a corner keeps the ratio.
    const QBRect before = tool->cropRectangle();
    // This drag starts on the top edge's midpoint. With a fixed ratio it must leave the rectangle
    // exactly as it was.
    drag(*tool, {before.x + before.width / 2, before.y}, {0, 20});
    EXPECT_EQ(tool->cropRectangle(), before);
    drag(*tool, {before.maxX(), before.maxY()}, {-15, -15});
    EXPECT_LT(tool->cropRectangle().width, before.width);
    EXPECT_NEAR(tool->cropRectangle().width / tool->cropRectangle().height, 4.0 / 3, 1e-4);

    // Crop alone is free again.
    tool->cropPressed();
    EXPECT_EQ(tool->fixedRatio(), 0);
    EXPECT_EQ(tool->selectedFixedRatioButtonTag(), CropViewController::kNoRatioTag);
    EXPECT_FALSE(tool->ratioPopoverShown());
    tool->viewWillDisappear(false);
}

TEST_F(CropToolTest, MouseDragsMoveCornersEdgesAndTheRectangleAndPanOnlyWhileNotCropping)
{
    auto tool = present(noisePicture({240, 180}, 9), false);
    QBTouchSource mouse(*tool->qbView());
    double now = host->clock().now();
    // Press, ten motion steps 16 ms apart (each flushed), then release. The clock then advances
    // half a second between drags.
    const auto mouseDrag = [&](QBPoint fromContent, QBPoint by) {
        const QBPoint from = onScreen(*tool, fromContent);
        mouse.pointerPress(QBPointerButton::Primary, {from.x, from.y}, now);
        for (int i = 1; i <= 10; ++i) {
            now += 0.016;
            mouse.pointerMotion({from.x + by.x * i / 10, from.y + by.y * i / 10}, now);
            mouse.flush();
        }
        mouse.pointerRelease(QBPointerButton::Primary, {from.x + by.x, from.y + by.y}, now + 0.016);
        now += 0.1;
        host->clock().advance(0.5);
    };
    // Not cropping: the drag is the canvas's.
    const QBRect start = tool->cropRectangle();
    // Before cropPressed the drag goes to the canvas, so the crop rectangle is unchanged.
    mouseDrag({120, 90}, {30, 0});
    EXPECT_EQ(tool->cropRectangle(), start);

    tool->cropPressed();
    const QBRect initial = tool->cropRectangle();  // (18, 18, 204, 144)
    // A point 3,2 inside the top-left corner grabs that corner. The other corner stays at its
    // maxX.
    mouseDrag({initial.x + 3, initial.y + 2}, {20, 10});  // the top-left corner
    EXPECT_NEAR(tool->cropRectangle().x, initial.x + 20, 0.5);
    EXPECT_NEAR(tool->cropRectangle().y, initial.y + 10, 0.5);
    EXPECT_NEAR(tool->cropRectangle().maxX(), initial.maxX(), 1e-9);
    const QBRect afterCorner = tool->cropRectangle();
    // A point 4 right of the right edge, midway down, grabs the edge. Its vertical component is
    // ignored.
    mouseDrag({afterCorner.maxX() + 4, afterCorner.y + afterCorner.height / 2}, {-30, 40});  // the right edge
    EXPECT_NEAR(tool->cropRectangle().maxX(), afterCorner.maxX() - 30, 0.5);
    EXPECT_NEAR(tool->cropRectangle().y, afterCorner.y, 1e-9) << "an edge moves along its axis only";
    const QBRect afterEdge = tool->cropRectangle();
    // Dragging from the centre moves the whole rectangle. It stops at x 0 and keeps its width.
    mouseDrag({afterEdge.x + afterEdge.width / 2, afterEdge.y + afterEdge.height / 2}, {-500, 0});  // inside
    EXPECT_NEAR(tool->cropRectangle().x, 0, 1e-9) << "moved, stopped by the picture's edge";
    EXPECT_NEAR(tool->cropRectangle().width, afterEdge.width, 1e-9);
    EXPECT_EQ(tool->currentCorner(), CropCornerNone);
    tool->viewWillDisappear(false);
}

TEST_F(CropToolTest, TheStoredSessionHoldsTheUnturnedPictureUnlessAnAcceptIsOnItsWay)
{
    const cv::Mat picture = noisePicture({240, 180}, 11);
    auto tool = present(picture, false);
    tool->cropPressed();
    tool->setCropRectangle({20, 30, 100, 60});
    tool->rotatePressed();
    // Going to the background turns the working texture back to 240x180 for the stored session.
    // Returning turns it again.
    application->applicationDidEnterBackground();
    application->waitForBackgroundWork();
    EXPECT_EQ(state->workingTexture->size(), (QBSize {240, 180})) << "turned back for the stored session";
    EXPECT_TRUE(tool->turnedBackForBackground());
    application->applicationWillEnterForeground();
    ASSERT_TRUE(application->waitUntilInForeground());
    QBMainThread::runUntil([&] { return !tool->turnedBackForBackground(); }, std::chrono::seconds(5));
    EXPECT_EQ(state->workingTexture->size(), (QBSize {180, 240})) << "and turned again on the return";
    EXPECT_EQ(tool->qbView()->contentSize(), (QBSize {180, 240}));
    EXPECT_TRUE(samePixels(state->workingTexture->matrix(), displayed(picture, 1, false)));

    // Accept pressed, then away before its work ran: the picture stays turned
    // and the accept cuts it on the return.
    tool->forwardTouchUpInside();
    ASSERT_TRUE(tool->acceptPending());
    application->applicationDidEnterBackground();
    application->waitForBackgroundWork();
    EXPECT_EQ(state->workingTexture->size(), (QBSize {180, 240}));
    EXPECT_FALSE(tool->turnedBackForBackground());
    application->applicationWillEnterForeground();
    ASSERT_TRUE(application->waitUntilInForeground());
    finishAccept();
    QBMainThread::runUntil([&] { return !dismissals.accepted.empty(); }, std::chrono::seconds(5));
    ASSERT_EQ(dismissals.accepted, std::vector<bool> {true});
    const QBRect rect = tool->cropRectangle();
    // The expected cut uses the rectangle truncated to whole texels, taken from the turned
    // picture.
    EXPECT_TRUE(samePixels(crops.working,
        displayed(picture, 1, false)(cv::Rect(int(rect.x), int(rect.y), int(rect.width), int(rect.height)))));
    tool->viewWillDisappear(false);
}

TEST_F(CropToolTest, EveryRatioImageIsAmongTheResourcesAndDecodes)
{
    auto tool = present(noisePicture({160, 120}, 13), false);
    for (const std::string& ratio : CropViewController::ratioDescriptions()) {
        std::string name = "ratio-" + ratio;
        // Turns a description into a resource name: for example, "2.35:1" becomes "ratio-235-1".
        std::replace(name.begin(), name.end(), ':', '-');
        name.erase(std::remove(name.begin(), name.end(), '.'), name.end());
        // Both looks are checked, the plain one and the "-blue" selected one. Each must decode as
        // a square four-channel image.
        for (const std::string& file : {name, name + "-blue"}) {
            const auto path = QBResources::pathForResource(file, "png");
            ASSERT_TRUE(path) << file;
            const cv::Mat image = cv::imread(path->string(), cv::IMREAD_UNCHANGED);
            EXPECT_EQ(image.type(), CV_8UC4) << file;
            EXPECT_EQ(image.cols, image.rows) << file;
        }
    }
    tool->viewWillDisappear(false);
}

}  // namespace
