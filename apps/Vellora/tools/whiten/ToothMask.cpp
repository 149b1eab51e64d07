/*
 * Writes a shader-made mask into the alpha channel of the working picture and takes it out again.
 * writeInto draws the picture through a lazily built shader into a temporary texture of the same
 * size and precision, copies that back and sets useAlphaChannel. clearFrom writes alpha 1 over the
 * whole picture and clears the flag. Both first check that the texture can be a render target.
 */
#include "apps/Vellora/tools/whiten/ToothMask.h"

#include "common/QBKit/base/QBLogger.h"
#include "common/QBKit/device/QBDevice.h"
#include "common/QBKit/rendering/QBShader.h"
#include "common/QBKit/rendering/QBTextureDrawer.h"
#include "common/QBKit/rendering/QBTexturedRect.h"
#include "common/QBKit/texture/QBCachedTexture.h"
#include "apps/Vellora/tools/whiten/WhitenShaders.h"

namespace {

// Float textures are never render targets; half-float ones only where the
// device can render into them.
bool canDrawInto(const QBTexture& picture)
{
    if (picture.precision() == QBTexturePrecisionFloat)
        return false;
    // Any other precision can always be drawn into.
    return picture.precision() != QBTexturePrecisionHalfFloat || QBDevice::currentDevice().canWriteHalfFloatTextures();
}

}  // namespace

ToothMask::ToothMask() = default;
ToothMask::~ToothMask() = default;

bool ToothMask::writeInto(const std::shared_ptr<QBTexture>& picture)
{
    if (!picture)
        return false;
    if (!canDrawInto(*picture)) {
        QBLogError("Could not prepare the tooth mask: the working texture cannot be drawn into");
        return false;
    }
    // Built once per ToothMask and reused by later calls.
    if (!shader_)
        shader_ = std::make_shared<QBTextureShader>(ToothbrushPreprocessingShaderFsh::source(),
            ToothbrushPreprocessingShaderFsh::samplers(), ToothbrushPreprocessingShaderFsh::uniforms());
    auto marked = QBCachedTexture::createAndAllocate(picture->size(), picture->precision());
    {
        QBTextureDrawer drawer(marked);
        QBTexturedRect rect(picture, shader_);
        drawer.beginDraw();
        rect.draw();
        drawer.endDraw();
    }
    marked->cloneToTexture(picture);
    picture->useAlphaChannel = true;
    return true;
}

void ToothMask::clearFrom(const std::shared_ptr<QBTexture>& picture)
{
    if (!picture)
        return;
    // When the picture cannot be drawn into, only the flag is cleared and its alpha stays as it
    // was.
    if (canDrawInto(*picture)) {
        GLfloat clearColour[4] = {0, 0, 0, 0};
        // Saved so the clear colour is restored after the alpha-only clear.
        glGetFloatv(GL_COLOR_CLEAR_VALUE, clearColour);
        QBTextureDrawer drawer(picture);
        drawer.beginDraw();
        glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_TRUE);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        glClearColor(clearColour[0], clearColour[1], clearColour[2], clearColour[3]);
        drawer.endDraw();
    }
    picture->useAlphaChannel = false;
}
