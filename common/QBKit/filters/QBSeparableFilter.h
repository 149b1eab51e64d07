#pragma once
// Smoothed copies of a picture, made on the GPU by iterating a one-dimensional
// filter program alternately along rows and columns at reduced resolution.
//
// The retouching tools blend the picture with a lightly and a strongly
// smoothed copy; both come out of one run: the light one is taken part-way
// through the iterations, the strong one at the end. Subclasses choose the
// program (edge-preserving or plain averaging) in setup().
#include "common/QBKit/texture/QBTexture.h"

#include <memory>
#include <vector>

class QBTextureShader;

class QBSeparableFilter {
public:
    using TextureList = std::vector<std::shared_ptr<QBTexture>>;

    QBSeparableFilter();
    virtual ~QBSeparableFilter();
    QBSeparableFilter(const QBSeparableFilter&) = delete;
    QBSeparableFilter& operator=(const QBSeparableFilter&) = delete;

    // The program every pass runs. It reads the samplers "originalTexture"
    // (the unfiltered input) and "processedTexture" (the previous pass) and
    // the uniforms "texelWidthOffset" and "texelHeightOffset" (the step
    // between taps along the pass direction, in texture coordinates).
    const std::shared_ptr<QBTextureShader>& shader() const { return shader_; }

    // The result of `iterations` iterations at the input's own size; null for
    // no iterations.
    std::shared_ptr<QBTexture> separableFilterOnTexture(const std::shared_ptr<QBTexture>& texture, unsigned iterations);
    // The same with the output's longer side at most maximalDimensionOfOutput
    // pixels (never larger than the input).
    std::shared_ptr<QBTexture> separableFilterOnTexture(const std::shared_ptr<QBTexture>& texture, unsigned iterations,
        double maximalDimensionOfOutput);

    // One texture per scale s smaller than `iterations` (after s iterations and
    // the row pass of the next one, in ascending order of s), then the result
    // of all iterations. Every texture is new and belongs to the caller.
    // Empty for no iterations, and when GPU memory ran out (reported by the
    // drawers' out-of-memory notification). The caller keeps both sides of
    // the output at least one pixel long.
    TextureList multiScaleSeparableFilterOnTexture(const std::shared_ptr<QBTexture>& texture, unsigned iterations,
        double maximalDimensionOfOutput, std::vector<unsigned> scales);
    // The same through another program with this filter's inputs; its other
    // uniforms are the caller's to set beforehand.
    TextureList multiScaleSeparableFilterOnTexture(const std::shared_ptr<QBTexture>& texture, unsigned iterations,
        double maximalDimensionOfOutput, std::vector<unsigned> scales, const std::shared_ptr<QBTextureShader>& shader);

    // Sets shader. The base class has no program.
    //
    // C++ does not dispatch virtual calls made while the base part is being
    // built, so each concrete filter's constructor calls its own setup();
    // the base constructor runs only this empty one.
    virtual void setup() {}

protected:
    std::shared_ptr<QBTextureShader> shader_;
};
