/*
 * Owns the tool's working copy of the picture (current_), cloned from the untouched original, and
 * a CPU mirror of it. drawContentInRect shows the copy with the mesh being placed drawn on top.
 * bake draws the target's bounding square into a scratch framebuffer, picture first and mesh over
 * it, then copies that square back into current_. apply bakes one mesh and refreshes only that
 * square of the CPU copy; replay restores current_ from the original, bakes the list in order and
 * refreshes the CPU copy whole.
 */
#include "apps/Vellora/tools/patch/PatchRenderer.h"

#include "common/QBKit/rendering/QBTextureDrawer.h"
#include "common/QBKit/rendering/QBTexturedRect.h"
#include "common/QBKit/texture/QBCachedTexture.h"
#include "apps/Vellora/tools/shared/TexelSquares.h"
#include "apps/Vellora/tools/patch/CircularMesh.h"
#include "apps/Vellora/tools/patch/PatchPicture.h"

#include <algorithm>
#include <cmath>

PatchRenderer::PatchRenderer(std::shared_ptr<QBTexture> picture, QBSize contentSize)
    : picture_(std::move(picture)), contentSize_(contentSize)
{
    current_ = picture_->clone();
    // Texels per content point; for example, a 2000-texel-wide texture over 1000 points gives 2. A
    // zero content width falls back to 1.
    scale_ = contentSize_.width > 0 ? picture_->width() / contentSize_.width : 1;
    texturedRect_ = std::make_unique<QBTexturedRect>(current_);
    cpuPicture_ = std::make_unique<PatchPicture>(current_);
}

PatchRenderer::~PatchRenderer() = default;

QBSize PatchRenderer::textureSize() const
{
    return current_->size();
}

namespace {

// Content points of `area` onto the whole framebuffer.
QBMatrix4 contentProjection(const QBRect& area)
{
    return QBMatrix4::ortho(static_cast<float>(area.x), static_cast<float>(area.maxX()), static_cast<float>(area.y),
        static_cast<float>(area.maxY()), -1, 1);
}

}  // namespace

void PatchRenderer::drawContentInRect(const QBRect& rect, CircularMesh* placing)
{
    texturedRect_->setMainTexture(current_);
    texturedRect_->modelviewMatrix = QBMatrix4::identity();
    // Drawn opaque, replacing whatever the framebuffer held under the rect.
    glDisable(GL_BLEND);
    texturedRect_->drawContentInRect(rect, contentSize_);
    if (placing)
        placing->draw(current_->glName(), contentProjection({0, 0, contentSize_.width, contentSize_.height}));
}

QBRect PatchRenderer::texelRect(const QBRect& contentRect) const
{
    return TexelSquares::texelRect(contentRect, scale_, current_->width(), current_->height());
}

QBRect PatchRenderer::targetTexels(const CircularMesh& mesh) const
{
    // The disc's corners through its model-view: its bounding square, turned or not.
    return texelRect(mesh.targetModelviewMatrix().transformRect({-1, -1, 2, 2}));
}

void PatchRenderer::bake(CircularMesh& mesh)
{
    const QBRect texels = targetTexels(mesh);
    // The square is empty when the target lies outside the picture, so there is nothing to bake.
    if (texels.isEmpty())
        return;
    const int width = static_cast<int>(texels.width), height = static_cast<int>(texels.height);
    QBTextureDrawer& scratch = TexelSquares::scratchFor(scratch_, width, height);
    // The square, in content points, fills the scratch's corner: the picture
    // under it, then the patch over it, both read from currentTexture.
    const QBRect square {texels.x / scale_, texels.y / scale_, texels.width / scale_, texels.height / scale_};
    scratch.beginDraw();
    // The viewport covers just the square in the scratch's corner, so the copy below reads from
    // (0,0).
    glViewport(0, 0, width, height);
    glDisable(GL_BLEND);
    texturedRect_->setMainTexture(current_);
    const QBRect whole = texturedRect_->textureRect();
    // Stretches the square over the whole texture rect, so only the square fills the viewport.
    texturedRect_->modelviewMatrix = QBMatrix4::scale(static_cast<float>(whole.width / square.width),
                                         static_cast<float>(whole.height / square.height), 1)
        * QBMatrix4::translation(static_cast<float>(-square.x), static_cast<float>(-square.y), 0);
    texturedRect_->drawRectWithModelView(square);
    texturedRect_->modelviewMatrix = QBMatrix4::identity();
    // The ortho bounds are the square itself, so the mesh lands on the same texels as the picture
    // under it.
    mesh.draw(current_->glName(), contentProjection(square));
    glBindTexture(GL_TEXTURE_2D, current_->glName());
    // Copies from the bound framebuffer's corner into current_ at the square's texel offset.
    glCopyTexSubImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(texels.x), static_cast<GLint>(texels.y), 0, 0, width,
        height);
    glBindTexture(GL_TEXTURE_2D, 0);
    scratch.endDraw();
    current_->markModifiedOnGPU();
    // The product is taken in 64 bits; a 300×300 square adds 90000.
    renderedTexels_ += static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height);
}

void PatchRenderer::apply(CircularMesh& mesh)
{
    bake(mesh);
    // Only the target's square is read back, the same square bake wrote.
    cpuPicture_->refresh(current_, targetTexels(mesh));
}

void PatchRenderer::replay(const std::vector<std::shared_ptr<CircularMesh>>& meshes)
{
    // Starting again from the original makes meshes left out of the list disappear.
    picture_->cloneToTexture(current_);
    for (const auto& mesh : meshes)
        bake(*mesh);
    cpuPicture_->refresh(current_);
}
