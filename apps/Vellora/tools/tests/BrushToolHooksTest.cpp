// The values each brush tool gives the brush-and-erase hooks, on a phone and
// on a tablet, and what its brush buttons and sliders change.
#include "BrushToolStage.h"

#include "QBKit/device/QBDevice.h"
#include "QBKit/painting/QBPainter.h"
#include "QBKit/rendering/QBShader.h"
#include "Vellora/shaders/VelloraBrushShaders.h"
#include "Vellora/tools/VelloraBrushTools.h"
#include "Vellora/tools/brush/DefocusCopies.h"
#include "Vellora/tools/brush/SmoothedCopiesBrushViewController.h"

#include <cmath>

namespace {

using Intensity = QBPainterIntensity;

class BrushToolHooksTest : public BrushToolStage {
protected:
    static cv::Mat picture() { return cv::Mat(96, 128, CV_8UC4, cv::Scalar(200, 160, 140, 255)); }
    static double finger() { return QBDevice::currentDevice().fingerSizeOnDevice(); }
};

void expectIntensity(const Intensity& actual, const Intensity& expected, const char* what)
{
    for (int i = 0; i < 4; ++i)
        EXPECT_FLOAT_EQ(actual[i], expected[i]) << what << " component " << i;
}

TEST_F(BrushToolHooksTest, EachToolGivesItsOwnValuesOnAPhoneAndOnATablet)
{
    enum Source { Working, FineCopy };
    const std::vector<std::string> smoothed = {"image", "alphaChannel", "coarseSmoothImage", "fineSmoothImage"};
    const std::vector<std::string> painted = {"image", "alphaChannel"};
    const std::vector<std::string> matrices = {"modelview", "projection"};
    const std::vector<std::string> details = {"modelview", "projection", "fineMaxScalingFactor",
        "coarseMaxScalingFactor"};
    struct Case {
        const char* tool;
        BrushToolStage::Maker make;
        bool tablet;
        const char* help;
        const std::string* program;
        const std::vector<std::string>* samplers;
        const std::vector<std::string>* uniforms;
        Intensity painter, eraser;
        double sigma;
        double painterFingers, eraserFingers;  // sizes in finger sizes
        Source source;
        bool highBytePrecision, brushControl, staleSmoothCopies;
    };
    const Intensity smoothEraser {0.1875f, 0.1875f, 0.1875f, 0.1875f};
    const Case cases[] = {
        {"Smooth", makeSmoothViewController, false, "SmoothHelp", &SmoothFeatureShaderFsh::source(), &smoothed,
            &matrices, {0.25f, 0, 0, 0}, smoothEraser, 0.3, 1, 1, Working, false, true, true},
        {"Smooth", makeSmoothViewController, true, "SmoothHelp", &SmoothFeatureShaderIPadFsh::source(), &smoothed,
            &matrices, {0.25f, 0, 0, 0}, smoothEraser, 0.3, 2, 2, Working, false, true, true},
        {"Details", makeDetailsViewController, false, "DetailsHelp", &DetailsFeatureShaderFsh::source(), &smoothed,
            &details, smoothEraser, smoothEraser, 0.3, 1, 1, Working, false, true, false},
        {"Details", makeDetailsViewController, true, "DetailsHelp", &DetailsFeatureShaderFsh::source(), &smoothed,
            &details, smoothEraser, smoothEraser, 0.3, 2, 2, Working, false, true, false},
        {"Whiten", makeToothbrushViewController, false, "WhitenHelp", &ToothbrushFeatureShaderFsh::source(),
            &painted, &matrices, {0.1f, 0, 0, 0}, {0.2f, 0, 0, 0}, 0.2, 1, 1, FineCopy, true, false, true},
        {"Whiten", makeToothbrushViewController, true, "WhitenHelp", &ToothbrushFeatureShaderFsh::source(),
            &painted, &matrices, {0.1f, 0, 0, 0}, {0.2f, 0, 0, 0}, 0.2, 1, 1, FineCopy, false, false, true},
        {"Defocus", makeDefocusViewController, false, "DefocusHelp", &DefocusFeatureShaderFsh::source(), &smoothed,
            &matrices, {0.1875f, 0, 0, 0}, {0.1875f, 0.1875f, 0, 0}, 0.3, 1.5, 1, Working, false, true, true},
        {"Defocus", makeDefocusViewController, true, "DefocusHelp", &DefocusFeatureShaderIPadFsh::source(),
            &smoothed, &matrices, {0.0625f, 0, 0, 0}, {0.0625f, 0, 0, 0}, 0.3, 2, 2, Working, false, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.tool) + (c.tablet ? " on a tablet" : " on a phone"));
        stage(c.tablet, picture());
        auto tool = present(c.make);
        ASSERT_TRUE(tool);
        EXPECT_EQ(tool->name(), c.tool);
        EXPECT_EQ(tool->helpFilename(), c.help);
        EXPECT_EQ(tool->fragmentShaderSource(), *c.program);
        EXPECT_EQ(tool->shaderTextureUniforms(), *c.samplers);
        EXPECT_EQ(tool->shaderOtherUniforms(), *c.uniforms);
        expectIntensity(tool->painterIntensity(), c.painter, "painter");
        expectIntensity(tool->eraserIntensity(), c.eraser, "eraser");
        EXPECT_DOUBLE_EQ(tool->sigma(), c.sigma);
        EXPECT_DOUBLE_EQ(tool->painterSize(), c.painterFingers * finger());
        EXPECT_DOUBLE_EQ(tool->eraserSize(), c.eraserFingers * finger());
        EXPECT_EQ(tool->painterSourceTexture(),
            c.source == FineCopy ? state->fineSmoothWorkingTexture : state->workingTexture);
        EXPECT_EQ(tool->alphaPainter()->highBytePrecision(), c.highBytePrecision);
        EXPECT_EQ(tool->exposeBrushControl(), c.brushControl);
        EXPECT_EQ(tool->requiresToUpdateSmoothTextureOnChange(), c.staleSmoothCopies);
        // Every sampler has its texture.
        const auto textures = tool->shaderTextures();
        for (const auto& sampler : *c.samplers) {
            const auto found = textures.find(sampler);
            EXPECT_TRUE(found != textures.end() && found->second) << sampler;
        }
        EXPECT_EQ(textures.at("image"), state->workingTexture);
        EXPECT_EQ(textures.at("alphaChannel"), tool->alphaTexture());
        tool->viewWillDisappear(false);
        tool->viewDidDisappear(false);
        tool.reset();
        TearDown();
        SetUp();
    }
}

TEST_F(BrushToolHooksTest, SmoothAndDetailsReadTheSessionCopiesDefocusMakesItsOwn)
{
    stage(false, picture());
    const std::pair<const char*, BrushToolStage::Maker> sessionTools[] = {
        {"Smooth", makeSmoothViewController}, {"Details", makeDetailsViewController}};
    for (const auto& [name, make] : sessionTools) {
        SCOPED_TRACE(name);
        auto tool = present(make);
        const auto textures = tool->shaderTextures();
        EXPECT_EQ(textures.at("fineSmoothImage"), state->fineSmoothWorkingTexture);
        EXPECT_EQ(textures.at("coarseSmoothImage"), state->coarseSmoothWorkingTexture);
    }
    auto defocus = present(makeDefocusViewController);
    const auto textures = defocus->shaderTextures();
    EXPECT_NE(textures.at("fineSmoothImage"), state->fineSmoothWorkingTexture);
    const auto cached = defocus->cachedTextures();
    EXPECT_NE(std::find(cached.begin(), cached.end(), textures.at("coarseSmoothImage")), cached.end());
}

TEST_F(BrushToolHooksTest, BrushButtonsChooseTheChannelsTheyPaint)
{
    struct Step {
        const char* button;
        Intensity expected;
    };
    struct Case {
        const char* tool;
        BrushToolStage::Maker make;
        bool tablet;
        std::vector<Step> steps;
    };
    const char* brush = QBBrushAndEraseFeatureViewController::kBrushButton;
    const char* secondary = QBBrushAndEraseFeatureViewController::kSecondaryBrushButton;
    const char* eraser = QBBrushAndEraseFeatureViewController::kEraseButton;
    const Case cases[] = {
        {"Smooth", makeSmoothViewController, false,
            {{secondary, {0.25f, 0.4375f, 0, 0}}, {eraser, {0.25f, 0.4375f, 0, 0}}, {brush, {0.25f, 0, 0, 0}}}},
        // On a tablet the brush button keeps what the STRENGTH slider chose.
        {"Smooth", makeSmoothViewController, true,
            {{secondary, {0.25f, 0.4375f, 0, 0}}, {brush, {0.25f, 0.4375f, 0, 0}}}},
        {"Defocus", makeDefocusViewController, false,
            {{secondary, {0.1875f, 0.1875f, 0, 0}}, {brush, {0.1875f, 0, 0, 0}}}},
        {"Defocus", makeDefocusViewController, true,
            {{secondary, {0.1875f, 0.1875f, 0, 0}}, {brush, {0.1875f, 0.1875f, 0, 0}}}},
        {"Whiten", makeToothbrushViewController, false, {{brush, {0.1f, 0, 0, 0}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.tool) + (c.tablet ? " on a tablet" : " on a phone"));
        stage(c.tablet, picture());
        auto tool = present(c.make);
        tool->setPainterIntensity({0.5f, 0.5f, 0.5f, 0.5f});
        for (const Step& step : c.steps) {
            tool->toolButtonPressed(step.button);
            expectIntensity(tool->painterIntensity(), step.expected, step.button);
            EXPECT_EQ(tool->paintMode(), step.button == eraser ? QBPainterModeErase : QBPainterModePaint);
        }
        tool.reset();
        TearDown();
        SetUp();
    }
}

TEST_F(BrushToolHooksTest, SmoothsStrengthOnATabletLowersItsOwnRatio)
{
    stage(true, picture());
    auto tool = present(makeSmoothViewController);
    for (double v : {0.0, 0.5, 1.0}) {
        SCOPED_TRACE(v);
        tool->brushOpacityChanged(v);
        const double ratio = 0.3 - 0.2 * v;
        const double intensity = (ratio - 0.05) * v + 0.05;
        EXPECT_NEAR(tool->painterIntensity()[0], intensity, 1e-6);
        EXPECT_EQ(tool->painterIntensity()[1], 0.0f) << "unpainted channels stay unpainted";
        const double maximum = std::min(intensity / ratio, 1.0);
        EXPECT_NEAR(tool->maxPainterValue(), maximum, 1e-6);
        EXPECT_NEAR(tool->eraserIntensity()[0], std::pow(maximum, 3.5), 1e-6);
    }
}

TEST_F(BrushToolHooksTest, DetailsLoadsItsScalingFactorsWithTheProgram)
{
    const std::pair<bool, std::pair<float, float>> cases[] = {{false, {0.75f, 2.5f}}, {true, {0.5f, 4.5f}}};
    for (const auto& [tablet, factors] : cases) {
        SCOPED_TRACE(tablet ? "tablet" : "phone");
        stage(tablet, picture());
        auto tool = present(makeDetailsViewController);
        tool->qbView()->setNeedsDisplayContent();
        host->renderNow();  // drawing does not touch them
        GLfloat fine = 0, coarse = 0;
        const auto& shader = *tool->shader();
        glGetUniformfv(shader.program(), static_cast<GLint>(shader.uniformForName("fineMaxScalingFactor")), &fine);
        glGetUniformfv(shader.program(), static_cast<GLint>(shader.uniformForName("coarseMaxScalingFactor")), &coarse);
        EXPECT_EQ(fine, factors.first);
        EXPECT_EQ(coarse, factors.second);
        tool.reset();
        TearDown();
        SetUp();
    }
}

TEST_F(BrushToolHooksTest, DefocusSizesItsCopiesByTheCanvas)
{
    // A 1024 x 768-point view at content scale 2.
    EXPECT_EQ(DefocusCopies::fineMaximalDimension({1024, 768}, 2), 1774);
    EXPECT_EQ(DefocusCopies::coarseMaximalDimension({1024, 768}, 2), 887);
    // A canvas of 200 x 150 points: copies of at most 173 and 87 pixels.
    stage(false, cv::Mat(192, 256, CV_8UC4, cv::Scalar(90, 120, 150, 255)), {200, 150});
    auto tool = present(makeDefocusViewController);
    const auto textures = tool->shaderTextures();
    EXPECT_EQ(textures.at("fineSmoothImage")->width(), 173);
    EXPECT_EQ(textures.at("coarseSmoothImage")->width(), 87);
}

}  // namespace
