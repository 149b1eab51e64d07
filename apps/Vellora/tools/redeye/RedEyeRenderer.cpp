/*
 * Keeps two textures: the picture, which is only read, and current_, a clone that accumulates
 * every applied circle. The preview draws current_ through the red eye program using the preview
 * circle's uniforms. Baking draws a texel rectangle of some source through the same program into a
 * scratch target, copies the result into current_ and then restores the preview uniforms. remove()
 * resets one square from the picture and replays the overlapping circles there, while rebuild()
 * recopies the whole picture and reapplies every circle.
 */
#include "apps/Vellora/tools/redeye/RedEyeRenderer.h"

#include "common/QBKit/rendering/QBShader.h"
#include "common/QBKit/rendering/QBTextureDrawer.h"
#include "common/QBKit/rendering/QBTexturedRect.h"
#include "common/QBKit/shaders/QBKitShaders.h"
#include "common/QBKit/texture/QBCachedTexture.h"
#include "apps/Vellora/tools/shared/TexelSquares.h"
#include "apps/Vellora/tools/redeye/RedEyeShaders.h"

#include <algorithm>
#include <cmath>

RedEyeRenderer::RedEyeRenderer(std::shared_ptr<QBTexture> picture, QBSize contentSize)
    : picture_(std::move(picture)), contentSize_(contentSize)
{
    current_ = picture_->clone();
    // Texels per content point; e.g. a picture 4000 texels wide shown as 1000 points gives 4. A
    // zero content width gives 1.
    scale_ = contentSize_.width > 0 ? picture_->width() / contentSize_.width : 1;
    using Program = RedEyeCircleFeatureShaderFsh;
    shader_ = std::make_shared<QBTextureShader>(QBTextureShaderVsh::source(), Program::source(), Program::samplers(),
        Program::uniforms());
    texturedRect_ = std::make_unique<QBTexturedRect>(current_, shader_);
    // aspectRatio never changes, so it is set once here; the program has to be bound for glUniform
    // to reach it.
    glUseProgram(shader_->program());
    glUniform1f(static_cast<GLint>(shader_->uniformForName(Program::aspectRatio())),
        static_cast<float>(contentSize_.height > 0 ? contentSize_.width / contentSize_.height : 1));
    glUseProgram(0);
    // Starts with no preview circle, so useFeature is 0 until a circle is set.
    setPreview(nullptr, {});
}

RedEyeRenderer::~RedEyeRenderer() = default;

void RedEyeRenderer::setUniforms(const Circle* circle, QBColor color)
{
    using Program = RedEyeCircleFeatureShaderFsh;
    const QBTextureShader& shader = *shader_;
    auto location = [&shader](const char* name) { return static_cast<GLint>(shader.uniformForName(name)); };
    glUseProgram(shader.program());
    // The centre is divided by width and height separately, while the radius is divided by height
    // only and passed squared. E.g. radius 50 on a picture 1000 points high gives (0.4·50/1000)² =
    // 0.0004. Sizes below 1 become 1 so the divisions stay finite.
    const double width = std::max(contentSize_.width, 1.0), height = std::max(contentSize_.height, 1.0);
    if (circle) {
        const double radius = 0.4 * circle->radius() / height;
        glUniform2f(location(Program::center()), static_cast<float>(circle->center.x / width),
            static_cast<float>(circle->center.y / height));
        glUniform1f(location(Program::radius()), static_cast<float>(radius * radius));
        glUniform1i(location(Program::manipulationType()), static_cast<GLint>(circle->manipulationType));
        // An applied circle keeps its own colour; a circle still being placed has none, so it
        // takes the colour passed in.
        const QBColor eye = circle->colorOnApply.value_or(color);
        glUniform3f(location(Program::eyeColor()), eye.red, eye.green, eye.blue);
        glUniform1f(location(Program::useFeature()), 1);
    } else {
        // Without a circle the feature is switched off and the other uniforms get fixed values.
        glUniform2f(location(Program::center()), 0, 0);
        glUniform1f(location(Program::radius()), 0);
        glUniform1i(location(Program::manipulationType()), RedEyeManipulationRedEye);
        glUniform3f(location(Program::eyeColor()), color.red, color.green, color.blue);
        glUniform1f(location(Program::useFeature()), 0);
    }
    glUseProgram(0);
}

void RedEyeRenderer::setPreview(const Circle* circle, QBColor color)
{
    // The copy lets bake restore the preview uniforms after drawing with another circle's.
    preview_ = circle ? std::optional<Circle>(*circle) : std::nullopt;
    previewColor_ = color;
    setUniforms(circle, color);
}

void RedEyeRenderer::drawContentInRect(const QBRect& rect)
{
    texturedRect_->setMainTexture(current_);
    texturedRect_->setTextures({{RedEyeCircleFeatureShaderFsh::image(), current_}});
    texturedRect_->modelviewMatrix = QBMatrix4::identity();
    // Blending is off, so the program's output replaces what the framebuffer held.
    glDisable(GL_BLEND);
    texturedRect_->drawContentInRect(rect, contentSize_);
}

QBRect RedEyeRenderer::texelRect(const QBRect& contentRect) const
{
    return TexelSquares::texelRect(contentRect, scale_, current_->width(), current_->height());
}


void RedEyeRenderer::bake(const std::shared_ptr<QBTexture>& source, const QBRect& texels, const Circle* circle)
{
    if (texels.isEmpty())
        return;
    // texels is already in whole texels, so the casts lose nothing; the scratch target is taken
    // for this width and height.
    const int width = static_cast<int>(texels.width), height = static_cast<int>(texels.height);
    QBTextureDrawer& scratch = TexelSquares::scratchFor(scratch_, width, height);
    // For this draw, the uniforms describe the circle being baked with its applied colour, or no
    // circle when restoring from the picture.
    setUniforms(circle, circle && circle->colorOnApply ? *circle->colorOnApply : QBColor {});

    // The texels' square, in content points, fills the scratch's corner.
    const QBRect square {texels.x / scale_, texels.y / scale_, texels.width / scale_, texels.height / scale_};
    texturedRect_->setMainTexture(source);
    texturedRect_->setTextures({{RedEyeCircleFeatureShaderFsh::image(), source}});
    // The modelview first moves the square's origin to 0 and then scales it by the whole rect over
    // the square. With the viewport set to the texel size, the square fills the scratch exactly;
    // e.g. a whole rect 1000 wide and a square 100 wide scale by 10.
    const QBRect whole = texturedRect_->textureRect();
    texturedRect_->modelviewMatrix = QBMatrix4::scale(static_cast<float>(whole.width / square.width),
                                         static_cast<float>(whole.height / square.height), 1)
        * QBMatrix4::translation(static_cast<float>(-square.x), static_cast<float>(-square.y), 0);
    scratch.beginDraw();
    glViewport(0, 0, width, height);
    glDisable(GL_BLEND);
    texturedRect_->drawRectWithModelView(square);
    // Copies the scratch's corner into current_ at the texels' own position, then marks current_
    // as changed on the GPU.
    glBindTexture(GL_TEXTURE_2D, current_->glName());
    glCopyTexSubImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(texels.x), static_cast<GLint>(texels.y), 0, 0, width,
        height);
    glBindTexture(GL_TEXTURE_2D, 0);
    scratch.endDraw();
    current_->markModifiedOnGPU();
    // Puts back what drawContentInRect and the preview expect: the identity matrix, current_ as
    // the source, and the preview's uniforms.
    texturedRect_->modelviewMatrix = QBMatrix4::identity();
    texturedRect_->setMainTexture(current_);
    texturedRect_->setTextures({{RedEyeCircleFeatureShaderFsh::image(), current_}});
    // The count is kept in 64 bits so many bakes of large squares add up without overflow.
    renderedTexels_ += static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height);
    setUniforms(preview_ ? &*preview_ : nullptr, previewColor_);
}

void RedEyeRenderer::apply(const Circle& circle)
{
    bake(current_, texelRect(circle.boundingSquare()), &circle);
}

void RedEyeRenderer::remove(const Circle& removed, const std::vector<Circle>& remaining)
{
    // Resetting the removed circle's square from the picture also wipes every other circle baked
    // there. Each remaining circle that overlaps is then baked again, only on the overlap and in
    // stack order, so later circles still land over earlier ones.
    const QBRect texels = texelRect(removed.boundingSquare());
    if (texels.isEmpty())
        return;
    bake(picture_, texels, nullptr);
    for (const Circle& circle : remaining) {
        const QBRect overlap = texelRect(circle.boundingSquare()).intersection(texels);
        if (!overlap.isEmpty())
            bake(current_, overlap, &circle);
    }
}

void RedEyeRenderer::rebuild(const std::vector<Circle>& circles)
{
    // current_ is overwritten whole from the picture, and then each circle is applied in order.
    picture_->cloneToTexture(current_);
    for (const Circle& circle : circles)
        apply(circle);
}
