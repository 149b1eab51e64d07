#include "common/QBKit/filters/QBSeparableFilter.h"

#include "common/QBKit/base/QBInternalInconsistency.h"
#include "common/QBKit/rendering/QBShader.h"
#include "common/QBKit/rendering/QBTextureDrawer.h"
#include "common/QBKit/rendering/QBTexturedRect.h"
#include "common/QBKit/texture/QBCachedTexture.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace {

constexpr const char* kOriginal = "originalTexture";
constexpr const char* kProcessed = "processedTexture";

GLint requiredUniform(const QBTextureShader& shader, const char* name)
{
    // uniformForName answers 0 for an unknown name, which is a real location:
    // a program without the pass offsets would silently get them elsewhere.
    if (!shader.containsUniform(name))
        QBRaiseInternalInconsistency("The separable filter program has no uniform \"%s\"", name);
    return static_cast<GLint>(shader.uniformForName(name));
}

}  // namespace

QBSeparableFilter::QBSeparableFilter()
{
    setup();
}

QBSeparableFilter::~QBSeparableFilter() = default;

std::shared_ptr<QBTexture> QBSeparableFilter::separableFilterOnTexture(const std::shared_ptr<QBTexture>& texture,
    unsigned iterations)
{
    if (!texture)
        QBRaiseInternalInconsistency("Cannot filter a nil texture");
    return separableFilterOnTexture(texture, iterations, std::max(texture->width(), texture->height()));
}

std::shared_ptr<QBTexture> QBSeparableFilter::separableFilterOnTexture(const std::shared_ptr<QBTexture>& texture,
    unsigned iterations, double maximalDimensionOfOutput)
{
    auto results = multiScaleSeparableFilterOnTexture(texture, iterations, maximalDimensionOfOutput, {iterations});
    return results.empty() ? nullptr : results.back();
}

QBSeparableFilter::TextureList QBSeparableFilter::multiScaleSeparableFilterOnTexture(
    const std::shared_ptr<QBTexture>& texture, unsigned iterations, double maximalDimensionOfOutput,
    std::vector<unsigned> scales)
{
    return multiScaleSeparableFilterOnTexture(texture, iterations, maximalDimensionOfOutput, std::move(scales), shader_);
}

QBSeparableFilter::TextureList QBSeparableFilter::multiScaleSeparableFilterOnTexture(
    const std::shared_ptr<QBTexture>& texture, unsigned iterations, double maximalDimensionOfOutput,
    std::vector<unsigned> scales, const std::shared_ptr<QBTextureShader>& shader)
{
    if (!texture)
        QBRaiseInternalInconsistency("Cannot filter a nil texture");
    if (!shader)
        QBRaiseInternalInconsistency("QBSeparableFilter has no program; a subclass sets one in setup");
    TextureList results;
    if (iterations == 0)
        return results;

    std::sort(scales.begin(), scales.end());
    scales.erase(std::unique(scales.begin(), scales.end()), scales.end());

    // In single precision, as the callers that predict the copies' size
    // (the session: 2048x1536 gives 1024x768) work it out.
    const float inputWidth = static_cast<float>(texture->width());
    const float inputHeight = static_cast<float>(texture->height());
    const float factor
        = std::min(static_cast<float>(maximalDimensionOfOutput) / std::max(inputWidth, inputHeight), 1.0f);
    const QBSize outputSize {std::floor(factor * inputWidth), std::floor(factor * inputHeight)};

    const GLint widthOffset = requiredUniform(*shader, "texelWidthOffset");
    const GLint heightOffset = requiredUniform(*shader, "texelHeightOffset");

    // Two fixed targets serve every pass: rows go into B, columns into A.
    QBTextureDrawer drawerA(outputSize), drawerB(outputSize);
    // A target whose framebuffer could not be made has been reported as an
    // out-of-memory condition already (otherwise its drawer raised).
    if (drawerA.framebuffer() == 0 || drawerB.framebuffer() == 0)
        return results;
    // Every pass after the first reads them exactly at texel centres, where
    // nearest sampling gives the same values as linear at less cost.
    for (const QBTextureDrawer* drawer : {&drawerA, &drawerB}) {
        drawer->texture()->setMinFilterInterpolation(GL_NEAREST);
        drawer->texture()->setMagFilterInterpolation(GL_NEAREST);
    }
    QBTexturedRect rect({{kOriginal, texture}, {kProcessed, texture}}, shader);

    auto nextScale = scales.begin();
    // Pass numbers and doubled scales in 64 bits: a huge scale must not wrap
    // round to an early pass.
    for (uint64_t pass = 0; pass < 2 * uint64_t(iterations); ++pass) {
        const bool alongRows = pass % 2 == 0;
        // A clone made after the previous pass ran another program.
        glUseProgram(shader->program());
        if (alongRows) {
            // The first pass reads the full-size input, so its taps are input
            // texels apart; every later pass reads an output-sized target.
            glUniform1f(widthOffset, pass == 0 ? 1.0f / inputWidth : 1.0f / static_cast<float>(outputSize.width));
            glUniform1f(heightOffset, 0.0f);
        } else {
            glUniform1f(widthOffset, 0.0f);
            glUniform1f(heightOffset, 1.0f / static_cast<float>(outputSize.height));
        }
        QBTextureDrawer& target = alongRows ? drawerB : drawerA;
        const QBTextureDrawer& source = alongRows ? drawerA : drawerB;
        target.beginDraw();
        rect.setTextures({{kOriginal, texture}, {kProcessed, pass == 0 ? texture : source.texture()}});
        // The quad covers the whole target, so nothing needs clearing.
        rect.draw();
        target.endDraw();
        // B is drawn again by the next iteration: a scale's picture is a copy.
        if (nextScale != scales.end() && 2 * uint64_t(*nextScale) == pass) {
            results.push_back(drawerB.texture()->clone());
            ++nextScale;
        }
    }
    // A outlives its drawer: the texture is the caller's now, and callers
    // sample it enlarged, so it interpolates again.
    drawerA.texture()->setMinFilterInterpolation(GL_LINEAR);
    drawerA.texture()->setMagFilterInterpolation(GL_LINEAR);
    results.push_back(drawerA.texture());
    return results;
}
