/*
 * Runs each case's checks against a freshly staged brush tool: expectOwnValues compares every hook
 * value the tool reports with the case, its sizes scaled by the current device's finger size, and
 * expectButtonSteps presses the case's buttons in order on one tool. Both tear the stage down and
 * set it up again at their end, so one test can loop through several cases and devices.
 */
#include "apps/Vellora/tools/shared/tests/BrushToolTest.h"

#include "common/QBKit/device/QBDevice.h"

double BrushToolTest::finger()
{
    // Read from the device stage installed, so it only means anything after stage has run.
    return QBDevice::currentDevice().fingerSizeOnDevice();
}

void BrushToolTest::expectIntensity(const Intensity& actual, const Intensity& expected, const char* what)
{
    // Per-component float equality within a few units in the last place, not a tolerance.
    for (int i = 0; i < 4; ++i)
        EXPECT_FLOAT_EQ(actual[i], expected[i]) << what << " component " << i;
}

void BrushToolTest::expectOwnValues(const OwnValues& c)
{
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
    // Sizes are finger counts times the device's finger size: a case of 2 fingers on a device with
    // finger size 30 expects 60.
    EXPECT_DOUBLE_EQ(tool->painterSize(), c.painterFingers * finger());
    EXPECT_DOUBLE_EQ(tool->eraserSize(), c.eraserFingers * finger());
    // Compared by pointer: the painter must read the very fine smoothed copy of the session, or
    // the working texture itself.
    EXPECT_EQ(tool->painterSourceTexture(),
        c.source == FineCopy ? state->fineSmoothWorkingTexture : state->workingTexture);
    EXPECT_EQ(tool->alphaPainter()->highBytePrecision(), c.highBytePrecision);
    EXPECT_EQ(tool->exposeBrushControl(), c.brushControl);
    EXPECT_EQ(tool->requiresToUpdateSmoothTextureOnChange(), c.staleSmoothCopies);
    // Every sampler has its texture.
    const auto textures = tool->shaderTextures();
    // Each listed sampler must be bound to a non-null texture; bound textures beyond the list are
    // not checked.
    for (const auto& sampler : *c.samplers) {
        const auto found = textures.find(sampler);
        EXPECT_TRUE(found != textures.end() && found->second) << sampler;
    }
    // at throws, and so fails the test, when image or alphaChannel is not bound.
    EXPECT_EQ(textures.at("image"), state->workingTexture);
    EXPECT_EQ(textures.at("alphaChannel"), tool->alphaTexture());
    // The tool disappears before it is destroyed, then the stage is rebuilt so the next case gets
    // a new device and session.
    tool->viewWillDisappear(false);
    tool->viewDidDisappear(false);
    tool.reset();
    TearDown();
    SetUp();
}

void BrushToolTest::expectButtonSteps(const ButtonSteps& c)
{
    SCOPED_TRACE(std::string(c.tool) + (c.tablet ? " on a tablet" : " on a phone"));
    const std::string eraser = QBBrushAndEraseFeatureViewController::kEraseButton;
    stage(c.tablet, picture());
    auto tool = present(c.make);
    ASSERT_TRUE(tool);
    // Set once before the loop and never reset, so each step starts from whatever intensity the
    // previous button left.
    tool->setPainterIntensity({0.5f, 0.5f, 0.5f, 0.5f});
    for (const ButtonStep& step : c.steps) {
        tool->toolButtonPressed(step.button);
        expectIntensity(tool->painterIntensity(), step.expected, step.button);
        // Only the erase button is expected to put the painter in erase mode; every other button
        // leaves it painting.
        EXPECT_EQ(tool->paintMode(), step.button == eraser ? QBPainterModeErase : QBPainterModePaint);
    }
    tool.reset();
    TearDown();
    SetUp();
}

void BrushToolTest::expectSessionCopies(const Maker& make)
{
    stage(false, picture());
    auto tool = present(make);
    ASSERT_TRUE(tool);
    // Unlike the other checks, this one leaves teardown to the fixture.
    const auto textures = tool->shaderTextures();
    EXPECT_EQ(textures.at("fineSmoothImage"), state->fineSmoothWorkingTexture);
    EXPECT_EQ(textures.at("coarseSmoothImage"), state->coarseSmoothWorkingTexture);
}
