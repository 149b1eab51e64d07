// Brush tools on the canvas: touches become strokes, the preview renders
// every strip painted since the last frame, the brush control mapping, tips
// and the trip to the background in the middle of a stroke.
#include "common/QBKit/tools/tests/QBToolTestSupport.h"

#include "common/QBKit/device/QBDevice.h"
#include "common/QBKit/painting/QBPainter.h"
#include "common/QBKit/rendering/QBShader.h"
#include "common/QBKit/texture/QBCachedTexture.h"
#include "common/QBKit/tools/QBBrushAndEraseFeatureViewController.h"

#include <cmath>

namespace {

// Paints the picture red in proportion to the mask.
class RedBrushTool : public QBBrushAndEraseFeatureViewController {
public:
    RedBrushTool(QBViewHost& host, Journal&) : QBBrushAndEraseFeatureViewController(host) {}
    std::string name() const override { return "RedBrush"; }
    // A single default is given, and the tool spreads it over all four channels: the
    // starting-values test expects {0.5, 0.5, 0.5, 0.5}.
    std::optional<double> defaultPainterIntensity() override { return 0.5; }
    // This default shows up as initialEraserIntensity()[0] of 1.
    std::optional<double> defaultEraserIntensity() override { return 1.0; }
    // Mixes the whole pixel, alpha included, towards opaque (redness, 0, 0). Mask 0 leaves the
    // picture, and mask 1 gives opaque red when redness is 1.
    std::string fragmentShaderSource() override
    {
        return "precision mediump float;\n"
               "uniform sampler2D image;\n"
               "uniform sampler2D alphaChannel;\n"
               "uniform float redness;\n"
               "varying highp vec2 textureCoordinate;\n"
               "void main() {\n"
               "  vec4 picture = texture2D(image, textureCoordinate);\n"
               "  float mask = texture2D(alphaChannel, textureCoordinate).r;\n"
               "  gl_FragColor = mix(picture, vec4(redness, 0.0, 0.0, 1.0), mask);\n"
               "}\n";
    }
    // redness must be named here for uniformForName in the draw hook to resolve it.
    std::vector<std::string> shaderOtherUniforms() override { return {"modelview", "projection", "redness"}; }
    // Counts draw-hook calls, so a test can tell how many effect draws one frame made.
    int effectDraws = 0;

protected:
    void qbBrushAndEraseFeatureViewControllerWillDrawEffect(QBTextureShader& shader) override
    {
        ++effectDraws;
        glUniform1f(static_cast<GLint>(shader.uniformForName("redness")), 1.0f);
    }
};

// The identifier defaults to the one finger that the helpers use; the multi-finger test passes 2
// for a second finger.
QBTouch touchAt(double x, double y, QBTouchPhase phase, std::uint64_t id = 1)
{
    QBTouch touch;
    touch.identifier = id;
    touch.location = {x, y};
    touch.phase = phase;
    return touch;
}

class QBPaintableToolTest : public QBToolTest {
protected:
    // Both painters are set to size 8. The untouched points in the cases test sit 12 or more
    // points away from any touch.
    std::unique_ptr<RedBrushTool> presentBrush()
    {
        auto tool = present<RedBrushTool>();
        tool->setPainterSize(8);
        tool->setEraserSize(8);
        host->renderNow();
        return tool;
    }
    // One finger: began at the first point, moved through the others.
    static void fingerDown(RedBrushTool& tool, QBPoint at)
    {
        const QBTouch touch = touchAt(at.x, at.y, QBTouchPhase::Began);
        tool.touchesBegan({touch}, {0, {touch}});
    }
    static void fingerMove(RedBrushTool& tool, QBPoint to)
    {
        const QBTouch touch = touchAt(to.x, to.y, QBTouchPhase::Moved);
        tool.touchesMoved({touch}, {0, {touch}});
    }
    // A cancelled lift goes through touchesCancelled with the Cancelled phase instead of through
    // touchesEnded.
    static void fingerUp(RedBrushTool& tool, QBPoint at, bool cancelled = false)
    {
        const QBTouch touch = touchAt(at.x, at.y, cancelled ? QBTouchPhase::Cancelled : QBTouchPhase::Ended);
        if (cancelled)
            tool.touchesCancelled({touch}, {0, {touch}});
        else
            tool.touchesEnded({touch}, {0, {touch}});
    }
    cv::Vec4b contentAt(int x, int y) { return state->commonContentTexture->matrix().at<cv::Vec4b>(y, x); }
    // How far the content is from the working picture at a point (0: untouched).
    int redShift(int x, int y) { return contentAt(x, y)[0] - int(kWorking[0]); }
    // The content as a full re-render through the same program gives it.
    cv::Mat fullRender(RedBrushTool& tool)
    {
        tool.qbView()->setNeedsDisplayContent();
        host->renderNow();
        return state->commonContentTexture->matrix().clone();
    }
};

TEST_F(QBPaintableToolTest, TwoSegmentsBeforeOneFrameAreBothInThePreviewAndTheAcceptedPicture)
{
    auto tool = presentBrush();
    fingerDown(*tool, {8, 32});
    fingerMove(*tool, {30, 32});  // beyond the first 10 points: paints
    fingerMove(*tool, {60, 20});  // a second segment before any frame
    // Two moves before any frame leave two pending strips.
    ASSERT_EQ(tool->pendingTriangleStrips().size(), 2u);
    const unsigned drawsBefore = tool->effectDraws;
    // One frame draws both pending strips through a single effect draw and empties the queue.
    host->renderNow();
    EXPECT_EQ(tool->effectDraws, drawsBefore + 1) << "one frame renders both";
    EXPECT_TRUE(tool->pendingTriangleStrips().empty());
    // 19 is the middle of the first segment, x 8 to 30 at y 32; (45, 26) is the middle of the
    // second, from (30, 32) to (60, 20).
    EXPECT_GT(redShift(19, 32), 40) << "first segment";
    EXPECT_GT(redShift(45, 26), 40) << "second segment";
    EXPECT_EQ(redShift(85, 55), 0) << "untouched far away";
    const cv::Mat preview = state->commonContentTexture->matrix().clone();
    EXPECT_LE(cv::norm(preview, fullRender(*tool), cv::NORM_INF), 1) << "the strips rendered all a full render does";
    // Lifting and then accepting commit the painted picture to the working texture at the same
    // points.
    fingerUp(*tool, {60, 20});
    host->renderNow();
    tool->forwardTouchUpInside();
    ASSERT_EQ(editor.dismissals.size(), 1u);
    EXPECT_TRUE(editor.dismissals[0].accepted);
    const cv::Mat working = state->workingTexture->matrix();
    EXPECT_GT(int(working.at<cv::Vec4b>(32, 19)[0]) - int(kWorking[0]), 40);
    EXPECT_GT(int(working.at<cv::Vec4b>(26, 45)[0]) - int(kWorking[0]), 40);
}

TEST_F(QBPaintableToolTest, TouchesPaintOnlyAsFarAsTheyShould)
{
    struct Case {
        const char* name;
        std::vector<QBPoint> moves;  // after touch down at (20, 32)
        QBPoint lift;
        bool cancel;
        QBPoint paintedAt;     // must be painted (x < 0: nothing painted at all)
        QBPoint unpaintedAt;   // must stay untouched
        bool changed;
    };
    // Each case starts at (20, 32). A tap paints a dot there but nothing 12 points away. A move of
    // 5 followed by a lift at 27 paints one segment, which shows at 24. A short move followed by a
    // cancel paints nothing and marks no change. A move of 20 followed by a cancel far away keeps
    // the painted part and adds nothing at the cancel point.
    const Case cases[] = {
        {"a tap paints one dot", {}, {20, 32}, false, {20, 32}, {32, 32}, true},
        {"within the first 10 points: one segment on lift", {{25, 32}}, {27, 32}, false, {24, 32}, {40, 32}, true},
        {"cancelled before the first 10 points: nothing", {{25, 32}}, {25, 32}, true, {-1, -1}, {20, 32}, false},
        {"cancelled mid-stroke: no paint at the cancel point", {{40, 32}}, {80, 50}, true, {30, 32}, {80, 50}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case needs a fresh fixture, so the loop runs SetUp and TearDown by hand and
        // releases the tool before TearDown.
        SetUp();
        auto tool = presentBrush();
        fingerDown(*tool, {20, 32});
        // Touch down alone starts painting.
        EXPECT_TRUE(tool->duringPaint());
        for (const QBPoint& move : c.moves)
            fingerMove(*tool, move);
        fingerUp(*tool, c.lift, c.cancel);
        host->renderNow();
        EXPECT_FALSE(tool->duringPaint());
        EXPECT_FALSE(tool->alphaPainter()->duringStroke());
        // Every ending, whether ended or cancelled, puts navigation back to two-finger mode.
        EXPECT_EQ(tool->qbView()->navigationMode(), QBNavigationMode::TwoFingers);
        // A negative x marks a case with nothing painted; in that case the active painter must
        // hold no stroke points.
        if (c.paintedAt.x >= 0)
            EXPECT_GT(redShift(int(c.paintedAt.x), int(c.paintedAt.y)), 20);
        else
            EXPECT_TRUE(tool->alphaPainter()->strokes().empty() || tool->alphaPainter()->strokes()[0].points.empty());
        EXPECT_EQ(redShift(int(c.unpaintedAt.x), int(c.unpaintedAt.y)), 0);
        EXPECT_EQ(tool->changed(), c.changed);
        tool.reset();
        TearDown();
    }
    // Leaves a set-up fixture for the TearDown that gtest runs after the test body, since the last
    // case already tore its own fixture down.
    SetUp();
}

TEST_F(QBPaintableToolTest, TheEraserTakesTheEffectAwayAndNeverMarksAChange)
{
    auto tool = presentBrush();
    // The erase button puts the tool in erase paint mode.
    tool->toolButtonPressed(RedBrushTool::kEraseButton);
    EXPECT_EQ(tool->paintMode(), QBPainterModeErase);
    fingerDown(*tool, {10, 32});
    fingerMove(*tool, {80, 32});
    fingerUp(*tool, {80, 32});
    host->renderNow();
    EXPECT_FALSE(tool->changed()) << "erasing nothing changes nothing";

    tool->toolButtonPressed(RedBrushTool::kBrushButton);
    fingerDown(*tool, {10, 32});
    fingerMove(*tool, {80, 32});
    fingerUp(*tool, {80, 32});
    host->renderNow();
    EXPECT_GT(redShift(45, 32), 40);
    // Erasing the middle of the red stroke, x 30 to 60, returns x 45 exactly to the picture.
    tool->toolButtonPressed(RedBrushTool::kEraseButton);
    fingerDown(*tool, {30, 32});
    fingerMove(*tool, {60, 32});
    fingerUp(*tool, {60, 32});
    host->renderNow();
    EXPECT_EQ(redShift(45, 32), 0) << "erased back to the picture";
    EXPECT_GT(redShift(15, 32), 40) << "outside the eraser's path the effect stays";
    // The chrome shows the erase button as selected and the brush button as not selected.
    EXPECT_TRUE(chrome.selected[RedBrushTool::kEraseButton]);
    EXPECT_FALSE(chrome.selected[RedBrushTool::kBrushButton]);
}

TEST_F(QBPaintableToolTest, MoreThanOneFingerDoesNotPaintAndALongStrokeStopsNavigation)
{
    auto tool = presentBrush();
    const QBTouch a = touchAt(20, 20, QBTouchPhase::Began, 1), b = touchAt(60, 40, QBTouchPhase::Began, 2);
    // Two fingers beginning together start no stroke.
    tool->touchesBegan({a, b}, {0, {a, b}});
    EXPECT_FALSE(tool->duringPaint());

    fingerDown(*tool, {10, 32});
    // A move of 20 points keeps two-finger navigation. At 35 points from the start, navigation is
    // turned off for the rest of the stroke.
    fingerMove(*tool, {30, 32});
    EXPECT_EQ(tool->qbView()->navigationMode(), QBNavigationMode::TwoFingers);
    fingerMove(*tool, {45, 32});  // 35 points from the start
    EXPECT_EQ(tool->qbView()->navigationMode(), QBNavigationMode::None);
    // A second finger arrives: the moves of a two-finger event do not paint.
    const size_t strips = tool->pendingTriangleStrips().size();
    // A moved event whose full touch set holds two fingers must add no strip.
    const QBTouch first = touchAt(70, 32, QBTouchPhase::Moved, 1), second = touchAt(70, 50, QBTouchPhase::Began, 2);
    tool->touchesMoved({first}, {0, {first, second}});
    EXPECT_EQ(tool->pendingTriangleStrips().size(), strips);
    // The second finger lifts: the stroke goes on from the first finger.
    const QBTouch stays = touchAt(70, 32, QBTouchPhase::Stationary, 1), lifts = touchAt(70, 50, QBTouchPhase::Ended, 2);
    // When the second finger lifts, painting carries on, and the next one-finger move adds exactly
    // one strip.
    tool->touchesEnded({lifts}, {0, {stays, lifts}});
    EXPECT_TRUE(tool->duringPaint());
    fingerMove(*tool, {85, 32});
    EXPECT_EQ(tool->pendingTriangleStrips().size(), strips + 1);
    fingerUp(*tool, {85, 32});
    // Lifting the last finger restores two-finger navigation.
    EXPECT_EQ(tool->qbView()->navigationMode(), QBNavigationMode::TwoFingers);
}

TEST_F(QBPaintableToolTest, GoingToTheBackgroundMidStrokeEndsItCleanly)
{
    auto tool = presentBrush();
    fingerDown(*tool, {10, 32});
    fingerMove(*tool, {40, 32});
    // A trip to the background mid-stroke ends the stroke, drops pending strips and leaves the
    // painter attached again.
    leaveAndReturn();
    EXPECT_FALSE(tool->duringPaint());
    EXPECT_FALSE(tool->duringOngoingOperation());
    EXPECT_TRUE(tool->pendingTriangleStrips().empty());
    ASSERT_TRUE(tool->alphaPainter()->attached());
    // The finger's later moves belong to no stroke.
    fingerMove(*tool, {80, 50});
    fingerUp(*tool, {80, 50});
    host->renderNow();
    EXPECT_EQ(redShift(80, 50), 0);
    EXPECT_GT(redShift(25, 32), 40) << "what was painted before survives the trip";
    EXPECT_LE(cv::norm(state->commonContentTexture->matrix(), fullRender(*tool), cv::NORM_INF), 1);
    // And painting goes on afterwards.
    fingerDown(*tool, {10, 10});
    fingerMove(*tool, {60, 10});
    fingerUp(*tool, {60, 10});
    host->renderNow();
    EXPECT_GT(redShift(35, 10), 40);
}

// The help page covers the canvas: a stroke under way ends where it was, and
// the finger's moves under the page paint nothing.
TEST_F(QBPaintableToolTest, TheHelpPageOpenedMidStrokeEndsTheStroke)
{
    auto tool = presentBrush();
    fingerDown(*tool, {10, 32});
    fingerMove(*tool, {40, 32});
    // Opening the help page ends the stroke. Moves made while the page is shown, and after it has
    // gone, paint nothing until a new touch down.
    tool->helpWillAppear(0.25);
    EXPECT_FALSE(tool->duringPaint());
    EXPECT_FALSE(tool->duringOngoingOperation());
    fingerMove(*tool, {80, 50});
    tool->helpDidDisappear(0.25);
    fingerMove(*tool, {90, 10});
    fingerUp(*tool, {90, 10});
    host->renderNow();
    EXPECT_GT(redShift(25, 32), 40) << "what was painted before the page stays";
    EXPECT_EQ(redShift(80, 50), 0);
    EXPECT_EQ(redShift(90, 10), 0);
    fingerDown(*tool, {10, 10});
    fingerMove(*tool, {60, 10});
    fingerUp(*tool, {60, 10});
    host->renderNow();
    EXPECT_GT(redShift(35, 10), 40) << "painting goes on after the page";
}

// The window squeezed to a phone's width mid-stroke: the same place on the
// screen is another place of the picture, so the stroke ends there instead
// of drawing a line across the picture.
TEST_F(QBPaintableToolTest, TheCanvasResizedMidStrokeEndsTheStroke)
{
    auto tool = presentBrush();
    // The starting size, used both for the half-width resize and to place the later stroke.
    const QBSize wide = tool->qbView()->bounds();
    fingerDown(*tool, {10, 32});
    fingerMove(*tool, {40, 32});
    // Halves the width mid-stroke. The content rendered right after the resize is the reference
    // that later moves must not change.
    host->resize({wide.width / 2, wide.height});
    host->renderNow();
    const cv::Mat afterResize = state->commonContentTexture->matrix().clone();
    // These moves belong to the old layout, so the content must equal afterResize exactly.
    fingerMove(*tool, {45, 20});
    fingerUp(*tool, {45, 20});
    host->renderNow();
    EXPECT_FALSE(tool->duringPaint());
    EXPECT_EQ(cv::norm(afterResize, state->commonContentTexture->matrix(), cv::NORM_INF), 0.0)
        << "the finger painted after the canvas changed size";
    // Across the middle of the narrower canvas, where the picture is.
    const double middle = wide.height / 2;
    fingerDown(*tool, {wide.width / 8, middle});
    fingerMove(*tool, {wide.width * 3 / 8, middle});
    fingerUp(*tool, {wide.width * 3 / 8, middle});
    EXPECT_GT(cv::norm(afterResize, fullRender(*tool), cv::NORM_INF), 40.0) << "a new stroke paints again";
}

TEST_F(QBPaintableToolTest, BrushControlMapsSlidersToPainterValues)
{
    auto tool = presentBrush();
    // Sizes are measured in multiples of the device's finger size, and the checks below assume the
    // pad idiom.
    const double finger = QBDevice::currentDevice().fingerSizeOnDevice();
    ASSERT_TRUE(QBDevice::currentDevice().isPadIdiom());
    EXPECT_DOUBLE_EQ(tool->initialPainterSize(), 2 * finger);
    struct SizeCase {
        double slider;
        double size;
    };
    // SIZE maps linearly from 0.5 to 3 fingers and clamps. A slider of 0.6 gives 0.5 + 2.5 × 0.6 =
    // 2 fingers, 2 gives 3 and -1 gives 0.5. Both painters get the size, and the inverse returns
    // the clamped slider value.
    for (const SizeCase& c : {SizeCase {0, 0.5}, SizeCase {1, 3}, SizeCase {0.6, 2}, SizeCase {2, 3}, SizeCase {-1, 0.5}}) {
        SCOPED_TRACE(c.slider);
        tool->brushSizeChanged(c.slider);
        EXPECT_NEAR(tool->painterSize(), c.size * finger, 1e-9);
        EXPECT_NEAR(tool->eraserSize(), c.size * finger, 1e-9);
        EXPECT_NEAR(tool->alphaPainter()->painterSize(), c.size * finger, 1e-9);
        EXPECT_NEAR(QBPaintableFeatureViewController::sliderValueForPainterSize(c.size * finger, finger),
            std::clamp(c.slider, 0.0, 1.0), 1e-9);
    }
    struct StrengthCase {
        double slider;
        double intensity;
        double maximum;
        double eraser;
    };
    // STRENGTH maps linearly: intensity is 0.05 + 0.15s, the maximum value is 0.25 + 0.75s, and
    // the eraser intensity is that maximum raised to 3.5. At s = 0.5 this gives 0.125, 0.625 and
    // 0.625^3.5.
    const StrengthCase strengths[] = {
        {0, 0.05, 0.25, std::pow(0.25, 3.5)},
        {1, 0.2, 1, 1},
        {0.5, 0.125, 0.625, std::pow(0.625, 3.5)},
    };
    for (const StrengthCase& c : strengths) {
        SCOPED_TRACE(c.slider);
        tool->brushOpacityChanged(c.slider);
        // Channels 0 and 3 get the same intensity; the eraser is checked in channel 2.
        EXPECT_NEAR(tool->painterIntensity()[0], c.intensity, 1e-6);
        EXPECT_NEAR(tool->painterIntensity()[3], c.intensity, 1e-6);
        EXPECT_NEAR(tool->maxPainterValue(), c.maximum, 1e-6);
        EXPECT_NEAR(tool->eraserIntensity()[2], c.eraser, 1e-6);
        EXPECT_NEAR(tool->alphaPainter()->maxValue(), c.maximum, 1e-6);
        EXPECT_NEAR(tool->strengthSliderValueForIntensity(c.intensity), c.slider, 1e-6);
    }
    // 0.25^3.5 = 0.25^3 × 0.5 = 0.0078125, the eraser intensity at the lowest STRENGTH.
    EXPECT_NEAR(std::pow(0.25, 3.5), 0.0078, 1e-4);
    EXPECT_NEAR(tool->initialStrengthSliderValue(), 0.4797, 1e-3);
    EXPECT_NEAR(*chrome.sliderValue(QBPaintableFeatureViewController::kStrengthSlider), 0.4797, 1e-3)
        << "the STRENGTH slider starts at r / 1.64";
    // The SIZE slider starts at 0.6, which the size mapping turns into the initial size of two
    // fingers.
    EXPECT_NEAR(*chrome.sliderValue(QBPaintableFeatureViewController::kSizeSlider), 0.6, 1e-9);

    // A tool painting some channels only keeps that choice.
    tool->setPainterIntensity({0, 0.5f, 0, 0});
    // With channel 1 alone set, STRENGTH 1 raises that channel to 0.2 and leaves channel 0 at 0.
    tool->brushOpacityChanged(1);
    EXPECT_EQ(tool->painterIntensity()[0], 0.0f);
    EXPECT_NEAR(tool->painterIntensity()[1], 0.2, 1e-6);
    EXPECT_NEAR(tool->maxPainterValue(), 1, 1e-6);

    // Setters clamp and ignore what makes no sense.
    tool->setPainterIntensity({1.5f, -0.5f, 0.25f, 1});
    // Each channel is clamped to [0, 1], so 1.5 becomes 1 and -0.5 becomes 0. The negative sigma
    // is ignored, which leaves 0.4 on both the tool and the painter.
    EXPECT_EQ(tool->painterIntensity(), (QBPainterIntensity {1, 0, 0.25f, 1}));
    tool->setSigma(0.4);
    tool->setSigma(-1);
    EXPECT_DOUBLE_EQ(tool->sigma(), 0.4);
    EXPECT_DOUBLE_EQ(tool->alphaPainter()->sigma(), 0.4);
    EXPECT_DOUBLE_EQ(tool->initialSigma(), 0.3);
    EXPECT_EQ(tool->initialEraserIntensity()[0], 1.0f);
}

TEST_F(QBPaintableToolTest, StoredSliderValuesAreAppliedWhenTheToolAppears)
{
    // Stored slider positions under the tool's name: SIZE 1 means 3 fingers and STRENGTH 0 means
    // intensity 0.05.
    settings.values[{"RedBrush", QBFeatureSettings::kSlidersSettingsKey}] = {{"SIZE", 1.0}, {"STRENGTH", 0.0}};
    auto tool = present<RedBrushTool>();
    const double finger = QBDevice::currentDevice().fingerSizeOnDevice();
    EXPECT_NEAR(tool->painterSize(), 3 * finger, 1e-9);
    EXPECT_NEAR(tool->painterIntensity()[0], 0.05, 1e-6);
}

TEST_F(QBPaintableToolTest, TheToolKeepsItsStartingValuesUntilTheUserMovesASlider)
{
    const auto key = std::make_pair(std::string("RedBrush"), std::string(QBFeatureSettings::kSlidersSettingsKey));
    auto tool = present<RedBrushTool>();
    EXPECT_EQ(tool->painterIntensity(), (QBPainterIntensity {0.5f, 0.5f, 0.5f, 0.5f}))
        << "the STRENGTH slider's start position must not replace the tool's own intensity";
    EXPECT_NEAR(tool->painterSize(), tool->initialPainterSize(), 1e-9);
    EXPECT_TRUE(chrome.sliderValue(QBPaintableFeatureViewController::kStrengthSlider));
    tool->forwardTouchUpInside();
    // Accepting without moving a slider stores nothing under the tool's sliders key.
    EXPECT_TRUE(settings.values[key].empty()) << "a start position is no choice of the user's: " << settings.values[key];

    // The next appearance (with a chrome of its own) starts the same way.
    chrome.sliders.clear();
    tool = present<RedBrushTool>();
    EXPECT_EQ(tool->painterIntensity()[0], 0.5f);
    // The user moves STRENGTH: the slider maps, and only that choice is kept.
    chrome.setSliderValue(QBPaintableFeatureViewController::kStrengthSlider, 1);
    // The user's move is the chrome slider set to 1 plus the tool's callback. After accepting,
    // only STRENGTH is stored.
    tool->brushOpacityChanged(1);
    EXPECT_NEAR(tool->painterIntensity()[0], 0.2, 1e-6);
    tool->forwardTouchUpInside();
    EXPECT_EQ(settings.values[key], (nlohmann::json {{"STRENGTH", 1.0}}));

    chrome.sliders.clear();
    tool = present<RedBrushTool>();
    // The stored STRENGTH comes back as 0.2, while SIZE, never moved, keeps the tool's initial
    // size.
    EXPECT_NEAR(tool->painterIntensity()[0], 0.2, 1e-6) << "the kept choice comes back";
    EXPECT_NEAR(tool->painterSize(), tool->initialPainterSize(), 1e-9);
}

TEST_F(QBPaintableToolTest, LargePicturesGetAMaskOfHalfTheResolution)
{
    struct Case {
        int width, height;
        QBSize mask;
    };
    // A texture limit of 192 makes the largest picture 36864 pixels; a
    // quarter of that is 9216 = 96 x 96.
    for (const Case& c : {Case {96, 96, {48, 48}}, Case {95, 96, {95, 96}}}) {
        SCOPED_TRACE(c.width);
        // Scoped to this iteration, so the small device holds only while the case runs.
        QBScopedDevice small(192);
        // The working picture is replaced before the tool appears, so the mask is sized from this
        // picture.
        state->workingTexture = QBCachedTexture::createWithMat(cv::Mat(c.height, c.width, CV_8UC4, kWorking));
        auto tool = present<RedBrushTool>();
        ASSERT_TRUE(tool->commonPaintersTexture());
        // 96 × 96 reaches a quarter of the largest picture and gets a 48 × 48 mask; 95 × 96 (9120
        // pixels) stays below and keeps its full size.
        EXPECT_EQ(tool->commonPaintersTexture()->size(), c.mask);
        EXPECT_EQ(tool->cachedTextures().size(), 1u);
        // After the tool disappears, the mask and its cached textures are released.
        tool->viewWillDisappear(false);
        tool->viewDidDisappear(false);
        EXPECT_FALSE(tool->commonPaintersTexture()) << "released when the tool leaves";
        EXPECT_TRUE(tool->cachedTextures().empty());
    }
}

// Records each tip shown together with the control it points at.
struct TipChrome : RecordingChrome {
    std::vector<std::pair<QBToolTip, std::string>> balloons;  // tip, anchor
    void showTip(QBToolTip tip, const std::string& anchor) override { balloons.emplace_back(tip, anchor); }
};

TEST_F(QBPaintableToolTest, TipsComeOnePerAppearanceAfterTheHelpAndTheEraserTipAfterThreeSecondsOfPainting)
{
    TipChrome tips;
    // Builds and shows a new tool by hand with the tip-recording chrome; each call counts as one
    // appearance.
    auto appear = [&] {
        auto tool = std::make_unique<RedBrushTool>(*host, journal);
        tool->setChrome(&tips);
        tool->delegate = &editor;
        host->setView(tool->qbView());
        tool->loadViewIfNeeded();
        tool->viewWillAppear(false);
        tool->viewDidAppear(false);
        return tool;
    };
    appear();
    EXPECT_TRUE(tips.balloons.empty()) << "the first appearance shows the help, no tip";
    appear();
    // Appearances two to four each show one tip in order: two-finger navigation anchored at the
    // default tool control, then zoom, then slow strokes. The fifth shows none.
    ASSERT_EQ(tips.balloons.size(), 1u);
    EXPECT_EQ(tips.balloons[0].first, QBToolTip::TwoFingerNavigation);
    EXPECT_EQ(tips.balloons[0].second, QBToolControl::kDefaultTool);
    appear();
    appear();
    ASSERT_EQ(tips.balloons.size(), 3u);
    EXPECT_EQ(tips.balloons[1].first, QBToolTip::ZoomForControl);
    EXPECT_EQ(tips.balloons[2].first, QBToolTip::SlowStrokes);
    auto tool = appear();
    EXPECT_EQ(tips.balloons.size(), 3u);

    double now = 100;
    // An injected clock makes painting time exact: each stroke below lasts 1.2 seconds, 3.6 in
    // all, which passes the three seconds that bring the eraser tip.
    tool->clock = [&] { return now; };
    for (int stroke = 0; stroke < 3; ++stroke) {
        fingerDown(*tool, {20, 20});
        now += 1.2;
        fingerUp(*tool, {20, 20});
    }
    ASSERT_EQ(tips.balloons.size(), 4u) << "3.6 seconds of painting";
    EXPECT_EQ(tips.balloons[3].first, QBToolTip::EraserWhereTooStrong);
    EXPECT_EQ(tips.balloons[3].second, RedBrushTool::kEraseButton);
    // A further stroke of five seconds shows no second eraser tip.
    fingerDown(*tool, {20, 20});
    now += 5;
    fingerUp(*tool, {20, 20});
    EXPECT_EQ(tips.balloons.size(), 4u) << "once per installation";
}

TEST_F(QBPaintableToolTest, ResetClearsTheMaskAndRendersEverythingAgain)
{
    auto tool = presentBrush();
    fingerDown(*tool, {10, 32});
    fingerMove(*tool, {80, 32});
    fingerUp(*tool, {80, 32});
    host->renderNow();
    EXPECT_GT(redShift(45, 32), 40);
    // reset clears the mask and its strokes, so the next frame renders the picture without the
    // effect.
    tool->reset();
    host->renderNow();
    EXPECT_EQ(redShift(45, 32), 0);
    EXPECT_TRUE(tool->alphaPainter()->strokes().empty());
}

}  // namespace
