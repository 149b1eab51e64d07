/*
 * Turns a texture into a drawing target: it becomes the colour attachment of the drawer's own
 * framebuffer. The constructors check the texture, then setupFramebuffer makes the framebuffer and
 * attachTexture wires the texture in. Any failure goes to reportFramebufferError, which raises
 * unless memory is short; when memory is short the drawer is left with no framebuffer and an
 * out-of-memory notification is posted. beginDraw and endDraw hold a QBScopedFramebuffer in
 * binding_. endDraw and endDrawToMat both mark the texture as modified on the GPU.
 */
#include "common/QBKit/rendering/QBTextureDrawer.h"

#include "common/QBKit/app/QBAppDelegate.h"
#include "common/QBKit/base/QBFormat.h"
#include "common/QBKit/base/QBInternalInconsistency.h"
#include "common/QBKit/base/QBLogger.h"
#include "common/QBKit/base/QBNotificationCenter.h"
#include "common/QBKit/device/QBDevice.h"
#include "common/QBKit/texture/QBCachedTexture.h"

// Half-float only when both asked for and writable on this device, otherwise byte precision, so
// this path never reaches the half-float check in the texture constructor.
QBTextureDrawer::QBTextureDrawer(QBSize size, bool useHighPrecisionIfPossible)
    : QBTextureDrawer(QBCachedTexture::createAndAllocate(size,
          useHighPrecisionIfPossible && QBDevice::currentDevice().canWriteHalfFloatTextures()
              ? QBTexturePrecisionHalfFloat
              : QBTexturePrecisionByte))
{
}

QBTextureDrawer::QBTextureDrawer(std::shared_ptr<QBTexture> texture) : texture_(std::move(texture))
{
    // A missing texture and a texture without a GL name are rejected alike, before any precision
    // check dereferences it.
    if (!texture_ || texture_->glName() == 0)
        QBRaiseInternalInconsistency("Given texture is nil or its glName is nil");
    if (texture_->precision() == QBTexturePrecisionFloat)
        QBRaiseInternalInconsistency("No device supports rendering to floating precision textures");
    if (texture_->precision() == QBTexturePrecisionHalfFloat && !QBDevice::currentDevice().canWriteHalfFloatTextures())
        QBRaiseInternalInconsistency("The current device does not support rendering to half float textures");
    setupFramebuffer();
}

QBTextureDrawer::~QBTextureDrawer() = default;

QBSize QBTextureDrawer::size() const
{
    return texture_->size();
}

GLuint QBTextureDrawer::glName() const
{
    return texture_->glName();
}

// Logs first, then raises unless memory is short: short means a GL_OUT_OF_MEMORY error, or the
// delegate reporting a memory warning or an out-of-memory error already in process. A raise ends
// the call. Otherwise it sets the in-process flag and posts the notification with this drawer as
// sender and the message under kOutOfMemoryErrorInfoKey.
void QBTextureDrawer::reportFramebufferError(const std::string& message, GLenum glError)
{
    QBLogError("%s", message.c_str());
    QBAppDelegate* delegate = QBAppDelegate::appDelegate();
    const bool memoryShort = glError == GL_OUT_OF_MEMORY
        || (delegate && (delegate->memoryWarningReceived() || delegate->outOfMemoryErrorInProcess()));
    if (!memoryShort)
        QBRaiseInternalInconsistency("%s", message.c_str());
    if (delegate)
        delegate->setOutOfMemoryErrorInProcess(true);
    QBNotificationCenter::defaultCenter().postNotification(kOutOfMemoryNotification, this,
        {{kOutOfMemoryErrorInfoKey, message}});
}

void QBTextureDrawer::setupFramebuffer()
{
    // Drains errors left by earlier GL calls, so the first glGetError in attachTexture reports
    // only the framebuffer binding.
    while (glGetError() != GL_NO_ERROR) {
    }
    // The caller's 2D texture binding is saved here and restored below on every path, including a
    // failed generate.
    GLint previousTexture = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &previousTexture);
    glBindTexture(GL_TEXTURE_2D, texture_->glName());
    GLuint name = 0;
    glGenFramebuffers(1, &name);
    // The framebuffer name is owned from here on, so the failure path can delete it with reset.
    framebuffer_.reset(name);
    std::optional<FramebufferFailure> failure;
    if (name != 0) {
        // Binding ends with this block, giving the caller's framebuffer back before any raise or
        // report.
        QBScopedFramebuffer binding(name);
        failure = attachTexture();
    }
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(previousTexture));
    // Raised only after the texture binding is restored.
    if (name == 0)
        QBRaiseInternalInconsistency("Could not generate framebuffer, returned 0");
    if (failure) {
        // Deleting the framebuffer before reporting leaves framebuffer() returning 0 when the
        // report does not raise.
        framebuffer_.reset();
        reportFramebufferError(failure->message, failure->glError);
    }
}

// Three checks, in order: an error left by the bind, an error from attaching, then completeness.
// The first one to fail returns its message and GL error; success returns nullopt.
std::optional<QBTextureDrawer::FramebufferFailure> QBTextureDrawer::attachTexture()
{
    // Every failure detaches the texture from the still-bound framebuffer before returning.
    const auto fail = [&](std::string message, GLenum error) {
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
        return FramebufferFailure {std::move(message), error};
    };
    if (const GLenum error = glGetError(); error != GL_NO_ERROR)
        return fail(QBFormat("Error binding to framebuffer. glError: %d, Texture: %s", error,
                        texture_->description().c_str()),
            error);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture_->glName(), 0);
    if (const GLenum error = glGetError(); error != GL_NO_ERROR)
        return fail(QBFormat("Error attaching texture to framebuffer. glError: %d, Texture: %s", error,
                        texture_->description().c_str()),
            error);
    const GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
    if (status != GL_FRAMEBUFFER_COMPLETE) {
        // For an incomplete framebuffer the error passed on is whatever glGetError holds after the
        // status query, possibly GL_NO_ERROR.
        const GLenum error = glGetError();
        return fail(QBFormat("Could not initialize QBTextureDrawer, failed to make FBO. Reason: %d, glError: %d, Framebuffer: %d, Texture: %s",
                        status, error, framebuffer_.get(), texture_->description().c_str()),
            error);
    }
    return std::nullopt;
}

// The binding sets the viewport to the full texture size in pixels.
void QBTextureDrawer::beginDraw()
{
    // Begun again while drawing, the caller's binding comes back first.
    binding_.emplace(framebuffer_.get(), texture_->width(), texture_->height());
}

// Resetting restores the caller's framebuffer and viewport. Without a prior beginDraw the reset
// does nothing, but the texture is still marked modified.
void QBTextureDrawer::endDraw()
{
    binding_.reset();
    texture_->markModifiedOnGPU();
}

// The matrix must match the texture exactly, with rows equal to height, columns equal to width and
// type CV_8UC4. Otherwise it returns false at once with the binding untouched.
bool QBTextureDrawer::endDrawToMat(cv::Mat& mat)
{
    if (mat.rows != texture_->height() || mat.cols != texture_->width() || mat.type() != CV_8UC4) {
        QBLogError("Could not finish drawing to matrix, target matrix is too small");
        return false;
    }
    // Cleared so the error read after glReadPixels belongs to that call alone.
    while (glGetError() != GL_NO_ERROR) {
    }
    // Reads while the drawer's framebuffer is still bound, which is why the binding is released
    // only afterwards.
    glReadPixels(0, 0, texture_->width(), texture_->height(), GL_RGBA, GL_UNSIGNED_BYTE, mat.data);
    const GLenum error = glGetError();
    // The binding is released and the texture marked modified even when the read failed.
    binding_.reset();
    texture_->markModifiedOnGPU();
    if (error != GL_NO_ERROR) {
        QBLogError("Could not finish drawing to matrix, glReadPixels failed: %d", error);
        return false;
    }
    return true;
}
