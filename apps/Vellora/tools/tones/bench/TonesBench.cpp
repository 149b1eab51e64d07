// Tones' snapshot: baking one finished layer into the coarse tone, on a
// coarse copy of 1024x768 (the session's smoothed-copy limit).
//
// project:  TonesRenderer::bakeBrushLayer: the update program over the whole
//           coarse image into a temporary texture (each texel reads the image
//           being replaced), then the temporary copied back into the coarse
//           image, whose texture the effect program keeps bound.
// baseline: one pass of the same program text, in plain GL, from the coarse
//           image into a second texture kept for it (as a pair of textures
//           swapped after each bake would do): the least one bake can cost.
//
// The ratio is the price of the temporary and the copy back.
#include "bench/QBBenchmark.h"
#include "bench/QBRawGL.h"

#include "apps/Vellora/tools/tones/TonesPalette.h"
#include "apps/Vellora/tools/tones/TonesRenderer.h"
#include "apps/Vellora/tools/tones/TonesShaders.h"
#include "common/QBKit/shaders/QBKitShaders.h"
#include "common/QBKit/texture/QBCachedTexture.h"

#include <opencv2/imgproc.hpp>

#include <memory>
#include <string>

namespace {

const cv::Size kCoarseSize(1024, 768);

std::string setUpGL()
{
    std::string error;
    return QBBench::headlessApplication(&error) ? std::string() : "no headless GL context: " + error;
}

bool skip(benchmark::State& state)
{
    static const std::string problem = setUpGL();
    return QBBench::skipIfDifferent(state, problem);
}

const cv::Mat& coarsePicture()
{
    static const cv::Mat rgba = [] {
        cv::Mat smooth;
        cv::GaussianBlur(QBBench::opaquePhotoLikePicture(kCoarseSize), smooth, {0, 0}, 3);
        return smooth;
    }();
    return rgba;
}

const cv::Mat& mask()
{
    static const cv::Mat rgba = [] {
        cv::Mat channels[4] = {QBBench::maskLikePicture(kCoarseSize), cv::Mat::zeros(kCoarseSize, CV_8UC1),
            cv::Mat::zeros(kCoarseSize, CV_8UC1), cv::Mat::zeros(kCoarseSize, CV_8UC1)};
        cv::Mat merged;
        cv::merge(channels, 4, merged);
        return merged;
    }();
    return rgba;
}

QBColor brush()
{
    return TonesPalette::colors().colorForTag(19);
}

void bakeProject(benchmark::State& state)
{
    if (skip(state))
        return;
    TonesRenderer renderer(QBCachedTexture::createWithMat(coarsePicture()));
    const std::shared_ptr<QBTexture> layer = QBCachedTexture::createWithMat(mask());
    QBBench::runWarm(state, [&] {
        renderer.bakeBrushLayer(layer, brush());
        glFinish();
    });
    QBBench::pixelsProcessed(state, kCoarseSize);
}

void bakeBaseline(benchmark::State& state)
{
    if (skip(state))
        return;
    using Update = TonesSmoothUpdateShaderFsh;
    std::string problem;
    const GLuint program = QBBench::RawGL::linkProgram(QBTextureShaderVsh::source(), Update::source(), problem);
    if (!program) {
        state.SkipWithError(("the update program in plain GL: " + problem).c_str());
        return;
    }
    QBBench::RawGL::Texture coarse(coarsePicture()), layer(mask()), target(kCoarseSize.width, kCoarseSize.height, nullptr);
    QBBench::RawGL::Framebuffer framebuffer(target.name());
    const float quad[16] = {0, 0, 0, 0, 1, 0, 1, 0, 0, 1, 0, 1, 1, 1, 1, 1};
    GLuint buffer = 0;
    glGenBuffers(1, &buffer);
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    glBufferData(GL_ARRAY_BUFFER, sizeof quad, quad, GL_STATIC_DRAW);
    const auto identity = QBBench::RawGL::identity();
    const auto projection = QBBench::RawGL::ortho(0, 1, 0, 1);
    const QBColor colour = brush();
    QBBench::runWarm(state, [&] {
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer.name());
        glViewport(0, 0, kCoarseSize.width, kCoarseSize.height);
        glDisable(GL_BLEND);
        glUseProgram(program);
        glUniformMatrix4fv(glGetUniformLocation(program, "modelview"), 1, GL_FALSE, identity.data());
        glUniformMatrix4fv(glGetUniformLocation(program, "projection"), 1, GL_FALSE, projection.data());
        glUniform3f(glGetUniformLocation(program, Update::brushColor()), colour.red, colour.green, colour.blue);
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, coarse.name());
        glUniform1i(glGetUniformLocation(program, Update::coarseSmoothImage()), 0);
        glActiveTexture(GL_TEXTURE1);
        glBindTexture(GL_TEXTURE_2D, layer.name());
        glUniform1i(glGetUniformLocation(program, Update::alphaChannel()), 1);
        glActiveTexture(GL_TEXTURE0);
        glBindBuffer(GL_ARRAY_BUFFER, buffer);
        glEnableVertexAttribArray(0);
        glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 16, reinterpret_cast<const void*>(0));
        glEnableVertexAttribArray(1);
        glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 16, reinterpret_cast<const void*>(8));
        glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
        glDisableVertexAttribArray(0);
        glDisableVertexAttribArray(1);
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glFinish();
    });
    QBBench::pixelsProcessed(state, kCoarseSize);
    glDeleteBuffers(1, &buffer);
    glDeleteProgram(program);
}

}  // namespace

QB_BENCHMARK_PAIR(BM_TonesBakeLayer_1024x768, 1.6, bakeProject, bakeBaseline);
