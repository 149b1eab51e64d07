// The iteration machinery of the separable filters: which passes run, in
// which direction, with which inputs, and which results come back.
#include "common/QBKit/app/QBAppDelegate.h"
#include "common/QBKit/base/QBInternalInconsistency.h"
#include "common/QBKit/base/QBNotificationCenter.h"
#include "common/QBKit/filters/QBBilateralFilter.h"
#include "common/QBKit/filters/QBBoxFilter.h"
#include "common/QBKit/rendering/QBShader.h"
#include "common/QBKit/rendering/QBTextureDrawer.h"
#include "common/QBKit/testing/QBTestEnvironment.h"
#include "common/QBKit/texture/QBCachedTexture.h"
#include "common/QBKit/texture/QBGLTexture.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// A program that leaves a trace of the pass that wrote each texel: red counts
// the passes (one level more than the processed input), green and blue hold
// the two texel offsets (x 32, so one texel of a 255-texel picture is 32
// levels) and alpha is the unfiltered input's.
const char* kTracingVertexProgram = R"(
    attribute vec4 position;
    attribute vec2 texcoord;
    uniform mat4 modelview;
    uniform mat4 projection;
    uniform float texelWidthOffset;
    uniform float texelHeightOffset;
    varying highp vec2 coordinate;
    varying highp vec2 offsets;
    void main()
    {
        gl_Position = projection * modelview * position;
        coordinate = texcoord;
        offsets = vec2(texelWidthOffset, texelHeightOffset);
    }
)";

const char* kTracingFragmentProgram = R"(
    precision highp float;
    uniform sampler2D originalTexture;
    uniform sampler2D processedTexture;
    varying highp vec2 coordinate;
    varying highp vec2 offsets;
    void main()
    {
        gl_FragColor = vec4(texture2D(processedTexture, coordinate).r + 1.0 / 255.0, offsets * 32.0,
            texture2D(originalTexture, coordinate).a);
    }
)";

std::shared_ptr<QBTextureShader> tracingShader()
{
    return std::make_shared<QBTextureShader>(kTracingVertexProgram, kTracingFragmentProgram,
        std::vector<std::string> {"originalTexture", "processedTexture"},
        std::vector<std::string> {"modelview", "projection", "texelWidthOffset", "texelHeightOffset"});
}

// A filter of its own kind: its setup supplies the tracing program.
class QBTracingFilter : public QBSeparableFilter {
public:
    QBTracingFilter() { setup(); }
    void setup() override { shader_ = tracingShader(); }
};

constexpr int kInputRed = 10;
constexpr int kInputAlpha = 77;

std::shared_ptr<QBTexture> uniformInput(int width, int height)
{
    return QBCachedTexture::createWithMat(cv::Mat(height, width, CV_8UC4, cv::Scalar(kInputRed, 0, 0, kInputAlpha)));
}

// The level the tracing program writes for a texel offset.
int levels(double offset)
{
    return static_cast<int>(std::lround(offset * 32 * 255));
}

class QBSeparableFilterTest : public QBGLTest {};

TEST_F(QBSeparableFilterTest, ScalesPassesAndOffsets)
{
    // An expected element: the passes behind it and the texel offsets of the
    // last of them.
    struct Element {
        int passes;
        double widthOffset, heightOffset;
    };
    struct Case {
        const char* name;
        cv::Size input;
        unsigned iterations;
        double maximalDimension;
        std::vector<unsigned> scales;
        cv::Size output;
        std::vector<Element> elements;
    };
    const Case cases[] = {
        // The session's call: the fine copy after one iteration and the row
        // pass of the next (three passes), the coarse one after all twelve.
        {"session scales", {256, 160}, 6, 128, {1, 6}, {128, 80},
            {{3, 1.0 / 128, 0}, {12, 0, 1.0 / 80}}},
        // A scale not smaller than the iteration count adds nothing.
        {"scale equal to the iterations", {256, 160}, 1, 128, {1, 1}, {128, 80}, {{2, 0, 1.0 / 80}}},
        // Unsorted, repeated and too-large scales; scale 0 is the first pass,
        // which steps through the full-size input.
        {"unsorted and repeated scales", {256, 160}, 3, 128, {5, 2, 0, 0}, {128, 80},
            {{1, 1.0 / 256, 0}, {5, 1.0 / 128, 0}, {6, 0, 1.0 / 80}}},
        // The output never grows beyond the input.
        {"limit above the input", {256, 160}, 2, 1000, {}, {256, 160}, {{4, 0, 1.0 / 160}}},
        // Sizes are rounded down: 200x300 at most 100 high is 66x100.
        {"fractional size", {200, 300}, 2, 100, {0}, {66, 100}, {{1, 1.0 / 200, 0}, {4, 0, 1.0 / 100}}},
    };
    QBTracingFilter filter;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto input = uniformInput(c.input.width, c.input.height);
        auto results = filter.multiScaleSeparableFilterOnTexture(input, c.iterations, c.maximalDimension, c.scales);
        ASSERT_EQ(results.size(), c.elements.size());
        for (size_t i = 0; i < results.size(); ++i) {
            SCOPED_TRACE("element " + std::to_string(i));
            const auto& texture = results[i];
            EXPECT_EQ(texture->size(), (QBSize {double(c.output.width), double(c.output.height)}));
            EXPECT_EQ(texture->precision(), QBTexturePrecisionByte);
            // Callers sample the copies enlarged.
            EXPECT_EQ(texture->minFilterInterpolation(), GLenum(GL_LINEAR));
            EXPECT_EQ(texture->magFilterInterpolation(), GLenum(GL_LINEAR));
            const cv::Mat texels = texture->matrix();
            // Every texel was drawn by the same pass: the quad covers the target.
            cv::Mat reference(texels.size(), CV_8UC4, cv::Scalar(kInputRed + c.elements[i].passes,
                levels(c.elements[i].widthOffset), levels(c.elements[i].heightOffset), kInputAlpha));
            EXPECT_LE(cv::norm(texels, reference, cv::NORM_INF), 1) << texels.at<cv::Vec4b>(0, 0);
            // The pass count is exact; offsets may differ by a rounding.
            cv::Mat red;
            cv::extractChannel(texels, red, 0);
            EXPECT_EQ(cv::countNonZero(red != kInputRed + c.elements[i].passes), 0);
        }
        for (size_t i = 1; i < results.size(); ++i)
            EXPECT_NE(results[i], results[i - 1]);
    }
}

TEST_F(QBSeparableFilterTest, IntermediateCopiesOutliveLaterFiltering)
{
    QBTracingFilter filter;
    auto input = uniformInput(64, 48);
    auto first = filter.multiScaleSeparableFilterOnTexture(input, 6, 32, {1, 6});
    ASSERT_EQ(first.size(), 2u);
    // Another run draws into new targets; the copies handed out stay as they were.
    auto second = filter.multiScaleSeparableFilterOnTexture(input, 2, 32, {0, 1});
    ASSERT_EQ(second.size(), 3u);
    EXPECT_EQ(first[0]->matrix().at<cv::Vec4b>(5, 5)[0], kInputRed + 3);
    EXPECT_EQ(first[1]->matrix().at<cv::Vec4b>(5, 5)[0], kInputRed + 12);
    EXPECT_EQ(second[0]->matrix().at<cv::Vec4b>(5, 5)[0], kInputRed + 1);
    EXPECT_EQ(second[1]->matrix().at<cv::Vec4b>(5, 5)[0], kInputRed + 3);
}

TEST_F(QBSeparableFilterTest, NoIterationsGiveNothing)
{
    QBBoxFilter filter;
    auto input = uniformInput(32, 32);
    EXPECT_TRUE(filter.multiScaleSeparableFilterOnTexture(input, 0, 16, {0, 1}).empty());
    EXPECT_EQ(filter.separableFilterOnTexture(input, 0), nullptr);
    EXPECT_EQ(filter.separableFilterOnTexture(input, 0, 16), nullptr);
}

TEST_F(QBSeparableFilterTest, TargetsThatCannotBeMadeWhileMemoryIsShortGiveNothing)
{
    // A target of no height never makes a complete framebuffer; with memory
    // short that is an out-of-memory report instead of an exception.
    auto* application = QBAppDelegate::appDelegate();
    application->setOutOfMemoryErrorInProcess(true);
    int reports = 0;
    auto observer = QBNotificationCenter::defaultCenter().addObserver(QBTextureDrawer::kOutOfMemoryNotification,
        nullptr, [&](const QBNotification&) { ++reports; });
    QBBoxFilter filter;
    auto results = filter.multiScaleSeparableFilterOnTexture(uniformInput(100, 10), 2, 5, {0});
    application->setOutOfMemoryErrorInProcess(false);
    EXPECT_TRUE(results.empty());
    EXPECT_GE(reports, 1);
}

TEST_F(QBSeparableFilterTest, SingleResultOperationsGiveTheLastElement)
{
    QBTracingFilter filter;
    auto input = uniformInput(96, 64);
    struct Case {
        const char* name;
        std::shared_ptr<QBTexture> result;
        QBSize size;
        int passes;
    };
    const Case cases[] = {
        {"at the input's size", filter.separableFilterOnTexture(input, 3), {96, 64}, 6},
        {"at a limited size", filter.separableFilterOnTexture(input, 2, 48), {48, 32}, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(c.result);
        EXPECT_EQ(c.result->size(), c.size);
        EXPECT_EQ(c.result->matrix().at<cv::Vec4b>(3, 3)[0], kInputRed + c.passes);
    }
}

TEST_F(QBSeparableFilterTest, TheExplicitProgramReplacesTheFiltersOwn)
{
    QBBoxFilter filter;
    auto results = filter.multiScaleSeparableFilterOnTexture(uniformInput(64, 64), 2, 32, {1}, tracingShader());
    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(results[0]->matrix().at<cv::Vec4b>(0, 0)[0], kInputRed + 3);
    EXPECT_EQ(results[1]->matrix().at<cv::Vec4b>(0, 0)[0], kInputRed + 4);
}

TEST_F(QBSeparableFilterTest, OutputsAreBytesWhateverTheInput)
{
    cv::Mat halves(16, 16, CV_16UC4, cv::Scalar(0x3800, 0x3800, 0x3800, 0x3c00));  // 0.5 and 1.0 as half floats
    auto input = QBCachedTexture::createWithMat(halves);
    ASSERT_EQ(input->precision(), QBTexturePrecisionHalfFloat);
    QBBoxFilter filter;
    auto result = filter.separableFilterOnTexture(input, 1);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->precision(), QBTexturePrecisionByte);
    EXPECT_NEAR(result->matrix().at<cv::Vec4b>(8, 8)[0], 128, 1);
}

TEST_F(QBSeparableFilterTest, FilteringInsideAnotherDrawingLeavesItsTargetBound)
{
    QBTextureDrawer outer({40, 30});
    outer.beginDraw();
    QBBilateralFilter filter;
    GLint viewportBefore[4];
    glGetIntegerv(GL_VIEWPORT, viewportBefore);
    filter.multiScaleSeparableFilterOnTexture(uniformInput(64, 64), 2, 32, {0});
    GLint framebuffer = 0, viewport[4];
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &framebuffer);
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(GLuint(framebuffer), outer.framebuffer());
    EXPECT_EQ(std::vector<GLint>(viewport, viewport + 4), std::vector<GLint>(viewportBefore, viewportBefore + 4));
    outer.endDraw();
}

TEST_F(QBSeparableFilterTest, ProgrammingErrorsRaise)
{
    class QBFilterWithoutProgram : public QBSeparableFilter {};
    const char* lacksOffsets = R"(
        precision mediump float;
        uniform sampler2D originalTexture;
        uniform sampler2D processedTexture;
        varying highp vec2 textureCoordinate;
        void main() { gl_FragColor = texture2D(processedTexture, textureCoordinate) * texture2D(originalTexture, textureCoordinate); }
    )";
    auto withoutOffsets = std::make_shared<QBTextureShader>(lacksOffsets,
        std::vector<std::string> {"originalTexture", "processedTexture"}, std::vector<std::string> {"modelview", "projection"});
    QBFilterWithoutProgram plain;
    QBBoxFilter box;
    auto input = uniformInput(16, 16);
    EXPECT_EQ(plain.shader(), nullptr);
    EXPECT_THROW(plain.multiScaleSeparableFilterOnTexture(input, 1, 8, {}), QBInternalInconsistency);
    EXPECT_THROW(box.multiScaleSeparableFilterOnTexture(input, 1, 8, {}, withoutOffsets), QBInternalInconsistency);
    EXPECT_THROW(box.separableFilterOnTexture(nullptr, 1), QBInternalInconsistency);
}

TEST_F(QBSeparableFilterTest, RangeSigmaIsLoadedIntoTheProgramAndTheCurrentProgramStays)
{
    auto other = tracingShader();
    struct Case {
        const char* name;
        std::unique_ptr<QBBilateralFilter> filter;
        double expected;
    };
    Case cases[] = {
        {"default", std::make_unique<QBBilateralFilter>(), 0.1},
        {"constructed with a value", std::make_unique<QBBilateralFilter>(0.25), 0.25},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto& filter = *c.filter;
        EXPECT_DOUBLE_EQ(filter.rangeSigma(), c.expected);
        glUseProgram(other->program());
        filter.setRangeSigma(c.expected * 3);
        GLint current = 0;
        glGetIntegerv(GL_CURRENT_PROGRAM, &current);
        EXPECT_EQ(GLuint(current), other->program());
        EXPECT_DOUBLE_EQ(filter.rangeSigma(), c.expected * 3);
        GLfloat loaded = 0;
        const auto& shader = *filter.shader();
        glGetUniformfv(shader.program(), static_cast<GLint>(shader.uniformForName("rangeSigma")), &loaded);
        EXPECT_FLOAT_EQ(loaded, static_cast<float>(c.expected * 3));
    }
    glUseProgram(0);
}

}  // namespace
