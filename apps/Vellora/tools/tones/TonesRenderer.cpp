/*
 * Holds the Tones coarse tone as two textures: a never-written initial copy and a current clone
 * that finished layers are baked into. The constructor builds the update and blend programs and
 * one rectangle for each. Both rectangles read the current texture, and the blend rectangle also
 * reads the initial one. A brush bake sets the mask and colour on the update rectangle, and an
 * eraser bake sets only the mask on the blend rectangle. Both then go through bake, which renders
 * into a temporary texture and copies the result back into the current texture.
 */
#include "apps/Vellora/tools/tones/TonesRenderer.h"

#include "common/QBKit/rendering/QBShader.h"
#include "common/QBKit/rendering/QBTextureDrawer.h"
#include "common/QBKit/rendering/QBTexturedRect.h"
#include "common/QBKit/texture/QBCachedTexture.h"
#include "common/QBKit/tools/QBMultiBrushFeatureViewControllerFsh.h"
#include "apps/Vellora/tools/tones/TonesShaders.h"

namespace {

// Half-float and float textures count as high precision, so the temporary matches the current
// texture's depth and a bake does not lose precision.
bool highPrecision(const QBTexture& texture)
{
    return texture.precision() == QBTexturePrecisionHalfFloat || texture.precision() == QBTexturePrecisionFloat;
}

}  // namespace

TonesRenderer::TonesRenderer(std::shared_ptr<QBTexture> initialCoarse) : initial_(std::move(initialCoarse))
{
    // The clone is what bakes change; initial_ stays as the tool found it so that erasing can
    // blend back towards it.
    current_ = initial_->clone();
    using Update = TonesSmoothUpdateShaderFsh;
    using Blend = QBMultiBrushFeatureViewControllerFsh;
    updateShader_ = std::make_shared<QBTextureShader>(Update::source(), Update::samplers(), Update::uniforms());
    blendShader_ = std::make_shared<QBTextureShader>(Blend::source(), Blend::samplers(), Blend::uniforms());
    // The mask sampler is missing here on purpose: bakeBrushLayer sets it before each bake.
    updateRect_ = std::make_unique<QBTexturedRect>(
        std::map<std::string, std::shared_ptr<QBTexture>> {{Update::coarseSmoothImage(), current_}}, updateShader_);
    // The blend reads the current tone as "image" and the untouched initial tone as "original", so
    // an eraser mask moves texels back towards the initial tone.
    blendRect_ = std::make_unique<QBTexturedRect>(
        std::map<std::string, std::shared_ptr<QBTexture>> {{Blend::image(), current_}, {Blend::original(), initial_}},
        blendShader_);
}

TonesRenderer::~TonesRenderer() = default;

void TonesRenderer::setBrushColor(const QBTextureShader& shader, QBColor color)
{
    // The location is looked up on every call; only red, green and blue are sent, and the colour's
    // alpha is dropped.
    glUniform3f(static_cast<GLint>(shader.uniformForName(TonesFeatureShaderFsh::brushColor())), color.red, color.green,
        color.blue);
}

void TonesRenderer::bakeBrushLayer(const std::shared_ptr<QBTexture>& mask, QBColor brushColor)
{
    updateRect_->setTexture(TonesSmoothUpdateShaderFsh::alphaChannel(), mask);
    // glUniform writes to the program in use, so the update program must be bound before
    // setBrushColor.
    glUseProgram(updateShader_->program());
    setBrushColor(*updateShader_, brushColor);
    bake(*updateRect_);
}

void TonesRenderer::bakeEraserLayer(const std::shared_ptr<QBTexture>& mask)
{
    // An eraser bake needs no colour, only the mask.
    blendRect_->setTexture(QBMultiBrushFeatureViewControllerFsh::alphaChannel(), mask);
    bake(*blendRect_);
}

void TonesRenderer::bake(QBTexturedRect& rect)
{
    // Without a GL texture name there is nothing to draw into; the bake is skipped and bakeCount_
    // does not grow.
    if (!current_ || current_->glName() == 0)
        return;
    // Made for each bake: layers are baked seldom, and framebuffers made now
    // always name the textures as they are after a trip to the background.
    QBTextureDrawer temporary(current_->size(), highPrecision(*current_));
    // Blending is disabled so the drawn texels replace the temporary's contents rather than mixing
    // with them.
    glDisable(GL_BLEND);
    temporary.beginDraw();
    // Covers the whole texture with the unit rectangle.
    rect.drawEntireTextureInRect({0, 0, 1, 1});
    temporary.endDraw();
    // The result is copied into the existing current_ texture instead of swapping in the
    // temporary, so the rectangles and the effect program that hold current_ see the new tone.
    QBTextureDrawer target(current_);
    temporary.texture()->cloneToTextureDrawer(target);
    // Counts only bakes that got past the early return.
    ++bakeCount_;
}
