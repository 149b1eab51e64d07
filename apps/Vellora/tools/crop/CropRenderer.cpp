/*
 * Draws the canvas picture through Crop's fragment program. The constructor fixes the dimming
 * strength once. Each draw sets the kept rectangle and the texture, and mirrors through the
 * model-view matrix when asked.
 */
#include "apps/Vellora/tools/crop/CropRenderer.h"

#include "common/QBKit/rendering/QBShader.h"
#include "common/QBKit/rendering/QBTexturedRect.h"
#include "common/QBKit/shaders/QBKitShaders.h"
#include "common/QBKit/texture/QBTexture.h"
#include "common/QBKit/view/QBView.h"
#include "apps/Vellora/tools/crop/CropShaders.h"

CropRenderer::CropRenderer(std::shared_ptr<QBTexture> content)
{
    using Program = CropFeatureShaderFsh;
    shader_ = std::make_shared<QBTextureShader>(QBTextureShaderVsh::source(), Program::source(), Program::samplers(),
        Program::uniforms());
    texturedRect_ = std::make_unique<QBTexturedRect>(std::move(content), shader_);
    // cropAlpha is set once here, because nothing else changes it. The program is unbound again
    // afterwards so that later GL state is unaffected.
    glUseProgram(shader_->program());
    glUniform1f(static_cast<GLint>(shader_->uniformForName(Program::cropAlpha())), kCropAlpha);
    glUseProgram(0);
}

CropRenderer::~CropRenderer() = default;

void CropRenderer::draw(QBView& view, const std::shared_ptr<QBTexture>& texture, const QBRect& normalized,
    bool mirrored, bool flipped)
{
    using Program = CropFeatureShaderFsh;
    glUseProgram(shader_->program());
    // The rectangle is passed as its two corners (x0, y0, x1, y1) in normalized texture
    // coordinates, and it is updated on every draw.
    glUniform4f(static_cast<GLint>(shader_->uniformForName(Program::cropRectangle())),
        static_cast<float>(normalized.x), static_cast<float>(normalized.y), static_cast<float>(normalized.maxX()),
        static_cast<float>(normalized.maxY()));
    glUseProgram(0);

    texturedRect_->setTexture(Program::texture(), texture);
    QBMatrix4 modelview = view.modelview();
    if (mirrored) {
        // x -> width - x: the quad turns over, so its front faces are culled instead.
        const float width = static_cast<float>(texturedRect_->textureRect().width);
        // The scale by −1 followed by the shift by the width maps x to width − x. Example: width
        // 800 puts x = 100 at 700.
        modelview = modelview * QBMatrix4::translation(width, 0, 0) * QBMatrix4::scale(-1, 1, 1);
        glCullFace(GL_FRONT);
    }
    texturedRect_->setFlipTexture(flipped);
    texturedRect_->modelviewMatrix = modelview;
    texturedRect_->drawRect(texturedRect_->textureRect(), view.bounds());
    // Culling goes back to back faces after a mirrored draw.
    if (mirrored)
        glCullFace(GL_BACK);
}
