// Layered brush tools on the canvas: layers survive mode and colour changes,
// the eraser goes back to the picture the tool opened with, the two painters
// get their own values, and the inputs a careless finger gives (a colour
// change mid-stroke, thirty layers, erasing everything, the background).
#include "common/QBKit/tools/tests/QBToolTestSupport.h"

#include "common/QBKit/painting/QBPainter.h"
#include "common/QBKit/rendering/QBShader.h"
#include "common/QBKit/rendering/QBTextureDrawer.h"
#include "common/QBKit/rendering/QBTexturedRect.h"
#include "common/QBKit/texture/QBCachedTexture.h"
#include "common/QBKit/tools/QBMultiBrushFeatureViewController.h"
#include "common/QBKit/tools/QBMultiBrushFeatureViewControllerFsh.h"

#include <opencv2/imgproc.hpp>

namespace {

// Paints the picture towards a colour of its own in proportion to the mask;
// changing the colour starts a new layer, as a colour change of Tones does.
class TintTool : public QBMultiBrushFeatureViewController {
public:
    TintTool(QBViewHost& host, Journal&) : QBMultiBrushFeatureViewController(host) {}
    std::string name() const override { return "Tint"; }
    // Only the first channel is set, because the program reads the mask's red channel alone; the
    // appearance test expects the brush painter to hold exactly these values.
    QBPainterIntensity initialPainterIntensity() override { return {0.5f, 0, 0, 0}; }
    // The eraser works at full strength in the same channel; the appearance test expects the
    // eraser painter to hold this value.
    QBPainterIntensity initialEraserIntensity() override { return {1, 0, 0, 0}; }
    // Mixes the picture's colour towards tint by the mask's red value and keeps the picture's
    // alpha: a mask of 0.5 over a grey of 0.4 with tint (1, 0, 0) gives (0.7, 0.2, 0.2).
    std::string fragmentShaderSource() override
    {
        return "precision mediump float;\n"
               "uniform sampler2D image;\n"
               "uniform sampler2D alphaChannel;\n"
               "uniform vec3 tint;\n"
               "varying highp vec2 textureCoordinate;\n"
               "void main() {\n"
               "  vec4 picture = texture2D(image, textureCoordinate);\n"
               "  float mask = texture2D(alphaChannel, textureCoordinate).r;\n"
               "  gl_FragColor = vec4(mix(picture.rgb, tint, mask), picture.a);\n"
               "}\n";
    }
    // tint must be listed here for uniformForName("tint") in the draw hook to find it.
    std::vector<std::string> shaderOtherUniforms() override { return {"modelview", "projection", "tint"}; }

    // Snapshots the current layer into the picture and clears the mask before the colour changes,
    // so strokes already made keep their old tint. The layer test checks that the red row stays
    // red after a switch to blue. The thirty-layer test shows that a call made while the finger is
    // down ends the stroke.
    void setTint(cv::Vec3f tint)
    {
        snapshotAndReset();
        tint_ = tint;
    }

protected:
    void qbBrushAndEraseFeatureViewControllerWillDrawEffect(QBTextureShader& shader) override
    {
        // Runs before each effect draw, so a preview and a full render both use the tint in force
        // now; earlier layers are already in currentTexture, so they keep their colour.
        glUniform3f(static_cast<GLint>(shader.uniformForName("tint")), tint_[0], tint_[1], tint_[2]);
    }

private:
    // Starts red, so the first layer of each test raises channel 0 of the content, which the
    // checks for values above 200 read.
    cv::Vec3f tint_ {1, 0, 0};
};

// Every helper touch carries identifier 1, so down, move and up form one finger as far as the tool
// can tell.
QBTouch touchAt(QBPoint at, QBTouchPhase phase)
{
    QBTouch touch;
    touch.identifier = 1;
    touch.location = {at.x, at.y};
    touch.phase = phase;
    return touch;
}

class QBMultiBrushToolTest : public QBToolTest {
protected:
    // The brush and eraser get different sizes, 8 and 10; the setter test relies on the brush
    // staying at 8 when the eraser size changes. Rendering once gives a first frame before any
    // stroke.
    std::unique_ptr<TintTool> presentTint()
    {
        auto tool = present<TintTool>();
        tool->setPainterSize(8);
        tool->setEraserSize(10);
        host->renderNow();
        return tool;
    }
    // Down renders no frame, while move and up do. The event lists this touch as the only finger
    // on screen.
    void fingerDown(TintTool& tool, QBPoint at)
    {
        const QBTouch touch = touchAt(at, QBTouchPhase::Began);
        tool.touchesBegan({touch}, {0, {touch}});
    }
    // Rendering after every move draws each segment as it arrives, as frames on a device would.
    void fingerMove(TintTool& tool, QBPoint to)
    {
        const QBTouch touch = touchAt(to, QBTouchPhase::Moved);
        tool.touchesMoved({touch}, {0, {touch}});
        host->renderNow();
    }
    void fingerUp(TintTool& tool, QBPoint at)
    {
        const QBTouch touch = touchAt(at, QBTouchPhase::Ended);
        tool.touchesEnded({touch}, {0, {touch}});
        host->renderNow();
    }
    // Several passes along a horizontal line, so the mask reaches its top.
    void stroke(TintTool& tool, double y, double fromX, double toX)
    {
        // With y 20 and x from 10 to 110, each pass goes down at 10, moves through 15, 20 and on
        // to 110 (twenty moves), and lifts at 110.
        for (int pass = 0; pass < 3; ++pass) {
            fingerDown(tool, {fromX, y});
            for (double x = fromX + 5; x <= toX; x += 5)
                fingerMove(tool, {x, y});
            fingerUp(tool, {toX, y});
        }
    }
    // OpenCV indexes by row first, so the point (x, y) is at(y, x).
    cv::Vec4b contentAt(int x, int y) { return state->commonContentTexture->matrix().at<cv::Vec4b>(y, x); }
    // Largest difference over the first three channels, with alpha ignored: (200, 40, 40) against
    // (40, 40, 200) gives 160.
    static int distance(const cv::Vec4b& a, const cv::Scalar& b)
    {
        return std::max({std::abs(a[0] - int(b[0])), std::abs(a[1] - int(b[1])), std::abs(a[2] - int(b[2]))});
    }
    // Maximum of the mask's first channel, scaled to 0..1. An 8-bit top value of 255 gives 1, a
    // float mask is returned as it is, and 0 means the mask is empty.
    static float maskMaximum(const QBPainter& painter)
    {
        cv::Mat channels[4];
        cv::split(painter.texture()->matrix(), channels);
        double highest = 0;
        cv::minMaxLoc(channels[0], nullptr, &highest);
        return static_cast<float>(painter.texture()->matrix().depth() == CV_8U ? highest / 255 : highest);
    }
    // Forces the whole content to be redrawn from the tool's state; comparing the result with the
    // incrementally built preview shows that the two paths agree. The clone holds this frame's
    // pixels for the comparison.
    cv::Mat fullRender(TintTool& tool)
    {
        tool.qbView()->setNeedsDisplayContent();
        host->renderNow();
        return state->commonContentTexture->matrix().clone();
    }
};

TEST_F(QBMultiBrushToolTest, AppearingGivesEachPainterItsOwnValuesOnOneMask)
{
    auto tool = present<TintTool>();
    ASSERT_TRUE(tool->painter() && tool->eraser());
    EXPECT_NE(tool->painter(), tool->eraser());
    EXPECT_EQ(tool->painter()->texture(), tool->eraser()->texture()) << "one shared mask";
    EXPECT_EQ(tool->alphaPainter(), tool->painter());
    EXPECT_EQ(tool->eraser()->painterIntensity(), (QBPainterIntensity {1, 0, 0, 0}));
    EXPECT_EQ(tool->painter()->painterIntensity(), (QBPainterIntensity {0.5f, 0, 0, 0}));
    EXPECT_EQ(tool->painterIntensity(), tool->initialPainterIntensity()) << "the tool shows its brush's values";
    EXPECT_EQ(tool->eraserIntensity(), tool->initialEraserIntensity());
    EXPECT_DOUBLE_EQ(tool->painterSize(), tool->initialPainterSize());
    EXPECT_FALSE(tool->eraser()->sourceTexture()) << "the eraser does not avoid edges";
    EXPECT_TRUE(tool->painter()->sourceTexture());
    // Each painter only ever paints: erasing means the eraser painter becomes the active one, so
    // both hold eraser intensity 0, eraser size 1 and paint mode.
    for (QBPainter* painter : {tool->painter(), tool->eraser()}) {
        EXPECT_EQ(painter->eraserIntensity(), (QBPainterIntensity {0, 0, 0, 0}));
        EXPECT_EQ(painter->eraserSize(), 1);
        EXPECT_EQ(painter->mode(), QBPainterModePaint);
    }
    EXPECT_EQ(tool->mode(), QBFeatureModeOperate);
    EXPECT_FALSE(tool->canUndo());
    EXPECT_FALSE(tool->canRedo());
    const auto cached = tool->cachedTextures();
    EXPECT_NE(std::find(cached.begin(), cached.end(), tool->currentTexture()), cached.end());
}

TEST_F(QBMultiBrushToolTest, SettersReachTheBrushOrTheEraserPainter)
{
    auto tool = presentTint();
    // setEraserIntensity changes the eraser painter only, yet the tool's painterIntensity reports
    // the last value set on either painter.
    tool->setEraserIntensity({0.2f, 0, 0, 0});
    EXPECT_EQ(tool->painter()->painterIntensity(), (QBPainterIntensity {0.5f, 0, 0, 0})) << "brush unchanged";
    EXPECT_EQ(tool->eraser()->painterIntensity(), (QBPainterIntensity {0.2f, 0, 0, 0}));
    EXPECT_EQ(tool->painterIntensity(), (QBPainterIntensity {0.2f, 0, 0, 0})) << "the last value given to either";
    tool->setEraserSize(17);
    EXPECT_DOUBLE_EQ(tool->eraser()->painterSize(), 17);
    EXPECT_DOUBLE_EQ(tool->painter()->painterSize(), 8);
    tool->setSigma(0.7);
    tool->setMaxPainterValue(0.6);
    EXPECT_DOUBLE_EQ(tool->painter()->sigma(), 0.7);
    EXPECT_DOUBLE_EQ(tool->painter()->maxValue(), 0.6);
    EXPECT_DOUBLE_EQ(tool->eraser()->maxValue(), 1);
    // The same routing while the eraser is the active painter.
    tool->toolButtonPressed(TintTool::kEraseButton);
    EXPECT_EQ(tool->alphaPainter(), tool->eraser());
    tool->setPainterIntensity({0.3f, 0, 0, 0});
    tool->setEraserIntensity({0.9f, 0, 0, 0});
    EXPECT_EQ(tool->painter()->painterIntensity(), (QBPainterIntensity {0.3f, 0, 0, 0}));
    EXPECT_EQ(tool->eraser()->painterIntensity(), (QBPainterIntensity {0.9f, 0, 0, 0}));
    EXPECT_EQ(tool->alphaPainter(), tool->eraser()) << "routing puts the active painter back";
    // The brush control sets the eraser intensity in all four channels; the
    // next STRENGTH change then paints the brush in all four.
    tool->brushOpacityChanged(1);
    tool->brushOpacityChanged(0.5);
    for (float component : tool->painter()->painterIntensity())
        EXPECT_GT(component, 0);
}

TEST_F(QBMultiBrushToolTest, LayersSurviveModeSwitchesAndTheEraserGoesBackToThePictureTheToolOpenedWith)
{
    auto tool = presentTint();
    stroke(*tool, 20, 10, 110);
    EXPECT_GT(contentAt(60, 20)[0], 200);
    EXPECT_TRUE(tool->changed());

    // Switching to the eraser takes the first snapshot: the red stroke moves into the picture and
    // the shared mask is cleared, while the content looks the same.
    tool->toolButtonPressed(TintTool::kEraseButton);
    EXPECT_EQ(tool->snapshotCount(), 1u);
    EXPECT_EQ(maskMaximum(*tool->eraser()), 0) << "the mask is cleared for the next layer";
    EXPECT_GT(contentAt(60, 20)[0], 200) << "the layer is in currentTexture";
    // The incremental preview must match a full re-render to within one level per channel.
    EXPECT_LE(cv::norm(state->commonContentTexture->matrix(), fullRender(*tool), cv::NORM_INF), 1);
    tool->toolButtonPressed(TintTool::kEraseButton);
    EXPECT_EQ(tool->snapshotCount(), 1u) << "the eraser again takes no second snapshot";

    tool->toolButtonPressed(TintTool::kBrushButton);
    tool->setTint({0, 0, 1});
    stroke(*tool, 50, 10, 110);
    EXPECT_GT(contentAt(60, 20)[0], 200) << "the red layer is not re-tinted";
    EXPECT_GT(contentAt(60, 50)[2], 200);
    // Erase across both layers: the picture as the tool found it, not the
    // picture of the last snapshot.
    tool->toolButtonPressed(TintTool::kEraseButton);
    // Two vertical passes at x 60 and 62, from y 5 to 60, cross both the red row at y 20 and the
    // blue row at y 50; x 61 lies between them.
    for (double x = 60; x <= 62; x += 2) {
        fingerDown(*tool, {x, 5});
        for (double y = 10; y <= 60; y += 5)
            fingerMove(*tool, {x, y});
        fingerUp(*tool, {x, 60});
    }
    // Both rows go back to kWorking within 2, although the red row was already part of the
    // snapshot taken when the blue layer began.
    EXPECT_LE(distance(contentAt(61, 20), kWorking), 2);
    EXPECT_LE(distance(contentAt(61, 50), kWorking), 2);
    EXPECT_GT(contentAt(20, 20)[0], 200) << "outside the eraser both layers stay";
    EXPECT_GT(contentAt(20, 50)[2], 200);
    EXPECT_LE(cv::norm(state->commonContentTexture->matrix(), fullRender(*tool), cv::NORM_INF), 1);
    // Accepting after real paint dismisses with accepted true and puts the result into the working
    // texture.
    tool->forwardTouchUpInside();
    ASSERT_EQ(editor.dismissals.size(), 1u);
    EXPECT_TRUE(editor.dismissals[0].accepted);
    // Row 50, column 20 is a blue-stroked point that the eraser did not reach.
    EXPECT_GT(state->workingTexture->matrix().at<cv::Vec4b>(50, 20)[2], 200);
}

TEST_F(QBMultiBrushToolTest, ErasingAloneNeverChangesThePicture)
{
    auto tool = presentTint();
    tool->toolButtonPressed(TintTool::kEraseButton);
    stroke(*tool, 20, 0, 128);
    stroke(*tool, 60, 0, 128);
    // Only the eraser touched the canvas, so the tool reports no change and the dismissal is a
    // rejection.
    EXPECT_FALSE(tool->changed());
    EXPECT_EQ(distance(contentAt(64, 20), kWorking), 0);
    tool->forwardTouchUpInside();
    ASSERT_EQ(editor.dismissals.size(), 1u);
    EXPECT_FALSE(editor.dismissals[0].accepted);
}

TEST_F(QBMultiBrushToolTest, ThirtyLayersAndAColourChangeMidStrokeLeaveNoStrayColour)
{
    auto tool = presentTint();
    // Thirty layers over one spot, alternating colours, with the eraser in between.
    for (int layer = 0; layer < 30; ++layer) {
        // layer % 3 == 2 picks the eraser for layers 2, 5, 8 and so on. The tint is red on even
        // layers and green on odd ones, so neighbouring layers always differ.
        tool->toolButtonPressed(layer % 3 == 2 ? TintTool::kEraseButton : TintTool::kBrushButton);
        tool->setTint(layer % 2 ? cv::Vec3f {0, 1, 0} : cv::Vec3f {1, 0, 0});
        stroke(*tool, 40, 40, 80);
    }
    // Each of the thirty setTint calls goes through snapshotAndReset, hence at least thirty
    // snapshots.
    EXPECT_GE(tool->snapshotCount(), 30u);
    // (5, 5) lies far from the strokes, which run along y 40 from x 40 to 80.
    EXPECT_EQ(distance(contentAt(5, 5), kWorking), 0) << "nothing away from the strokes";
    EXPECT_LE(cv::norm(state->commonContentTexture->matrix(), fullRender(*tool), cv::NORM_INF), 1);

    // A colour change while the finger is down ends the stroke there: the
    // rest of the finger's path paints nothing in either colour.
    tool->toolButtonPressed(TintTool::kBrushButton);
    tool->setTint({1, 0, 0});
    fingerDown(*tool, {10, 56});
    fingerMove(*tool, {30, 56});
    fingerMove(*tool, {40, 56});
    // Changing the tint with the finger still down ends the stroke; what was painted from x 10 to
    // 40 stays red.
    tool->setTint({0, 0, 1});
    EXPECT_FALSE(tool->duringPaint());
    EXPECT_GT(contentAt(25, 56)[0], contentAt(25, 56)[2]) << "what was painted keeps its colour";
    // The same finger's move to 90 belongs to no stroke, so (80, 56) keeps the working picture.
    fingerMove(*tool, {90, 56});
    fingerUp(*tool, {90, 56});
    EXPECT_EQ(distance(contentAt(80, 56), kWorking), 0);
    EXPECT_GT(contentAt(25, 56)[0], contentAt(25, 56)[2]);
}

TEST_F(QBMultiBrushToolTest, BothPaintersComeBackFromTheBackground)
{
    auto tool = presentTint();
    stroke(*tool, 20, 10, 60);
    // leaveAndReturn is the fixture's round trip to the background. Both painters must be attached
    // afterwards, the inactive eraser as well as the brush.
    leaveAndReturn();
    ASSERT_TRUE(tool->painter()->attached());
    ASSERT_TRUE(tool->eraser()->attached());
    tool->toolButtonPressed(TintTool::kEraseButton);
    // Erasing from x 30 to 60 brings x 45 back to the picture, while x 15, outside the eraser's
    // path, stays red.
    stroke(*tool, 20, 30, 60);
    EXPECT_LE(distance(contentAt(45, 20), kWorking), 2);
    EXPECT_GT(contentAt(15, 20)[0], 200);
}

TEST_F(QBMultiBrushToolTest, TheEraserProgramBlendsTowardsTheOriginalByTheMask)
{
    const cv::Mat layered(8, 8, CV_8UC4, cv::Scalar(200, 40, 40, 255));
    const cv::Mat original(8, 8, CV_8UC4, cv::Scalar(40, 40, 200, 255));
    cv::Mat mask(8, 8, CV_8UC4, cv::Scalar(0, 0, 0, 0));
    mask(cv::Rect(0, 0, 8, 4)).setTo(cv::Scalar(255, 0, 0, 0));
    // Rows 0 to 3 get a full mask, rows 4 and 5 a half mask (128), and rows 6 and 7 none; the
    // program reads the mask's first channel.
    mask(cv::Rect(0, 4, 8, 2)).setTo(cv::Scalar(128, 0, 0, 0));
    using Program = QBMultiBrushFeatureViewControllerFsh;
    auto shader = std::make_shared<QBTextureShader>(Program::source(), Program::samplers(), Program::uniforms());
    QBTextureDrawer drawer(QBSize {8, 8});
    QBTexturedRect rect({{Program::image(), QBCachedTexture::createWithMat(layered)},
                            {Program::original(), QBCachedTexture::createWithMat(original)},
                            {Program::alphaChannel(), QBCachedTexture::createWithMat(mask)}},
        shader);
    drawer.beginDraw();
    rect.draw();
    drawer.endDraw();
    const cv::Mat out = drawer.texture()->matrix();
    EXPECT_EQ(distance(out.at<cv::Vec4b>(1, 1), cv::Scalar(40, 40, 200)), 0) << "full mask: the original";
    // At row 5 the half mask gives 200 + (40 - 200) × 128/255 ≈ 120 and 40 + 160 × 128/255 ≈ 120,
    // hence (120, 40, 120) with a tolerance of 2.
    EXPECT_LE(distance(out.at<cv::Vec4b>(5, 1), cv::Scalar(120, 40, 120)), 2) << "half mask: halfway";
    EXPECT_EQ(distance(out.at<cv::Vec4b>(7, 1), cv::Scalar(200, 40, 40)), 0) << "no mask: the layered picture";
}

}  // namespace
