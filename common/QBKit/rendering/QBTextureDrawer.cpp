#include "QBKit/rendering/QBTextureDrawer.h"

#include "QBKit/app/QBAppDelegate.h"
#include "QBKit/base/QBFormat.h"
#include "QBKit/base/QBInternalInconsistency.h"
#include "QBKit/base/QBLogger.h"
#include "QBKit/base/QBNotificationCenter.h"
#include "QBKit/device/QBDevice.h"
#include "QBKit/texture/QBCachedTexture.h"

QBTextureDrawer::QBTextureDrawer(QBSize size, bool useHighPrecisionIfPossible)
    : QBTextureDrawer(QBCachedTexture::createAndAllocate(size,
          useHighPrecisionIfPossible && QBDevice::currentDevice().canWriteHalfFloatTextures()
              ? QBTexturePrecisionHalfFloat
              : QBTexturePrecisionByte))
{
}

QBTextureDrawer::QBTextureDrawer(std::shared_ptr<QBTexture> texture) : texture_(std::move(texture))
{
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
    while (glGetError() != GL_NO_ERROR) {
    }
    GLint previousTexture = 0, previousFramebuffer = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &previousTexture);
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previousFramebuffer);
    const auto restoreBindings = [&] {
        glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(previousTexture));
        glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(previousFramebuffer));
    };
    glBindTexture(GL_TEXTURE_2D, texture_->glName());
    GLuint name = 0;
    glGenFramebuffers(1, &name);
    if (name == 0) {
        restoreBindings();
        QBRaiseInternalInconsistency("Could not generate framebuffer, returned 0");
    }
    framebuffer_.reset(name);
    glBindFramebuffer(GL_FRAMEBUFFER, name);
    const auto fail = [&](const std::string& message, GLenum error) {
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
        restoreBindings();
        framebuffer_.reset();
        reportFramebufferError(message, error);
    };
    if (const GLenum error = glGetError(); error != GL_NO_ERROR) {
        fail(QBFormat("Error binding to framebuffer. glError: %d, Texture: %s", error, texture_->description().c_str()),
            error);
        return;
    }
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture_->glName(), 0);
    if (const GLenum error = glGetError(); error != GL_NO_ERROR) {
        fail(QBFormat("Error attaching texture to framebuffer. glError: %d, Texture: %s", error,
                 texture_->description().c_str()),
            error);
        return;
    }
    const GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
    if (status != GL_FRAMEBUFFER_COMPLETE) {
        const GLenum error = glGetError();
        fail(QBFormat("Could not initialize QBTextureDrawer, failed to make FBO. Reason: %d, glError: %d, Framebuffer: %d, Texture: %s",
                 status, error, name, texture_->description().c_str()),
            error);
        return;
    }
    restoreBindings();
}

void QBTextureDrawer::beginDraw()
{
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previousFramebuffer_);
    glGetIntegerv(GL_VIEWPORT, previousViewport_);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_.get());
    glViewport(0, 0, texture_->width(), texture_->height());
    currentlyDrawing_ = true;
}

void QBTextureDrawer::endDraw()
{
    glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(previousFramebuffer_));
    glViewport(previousViewport_[0], previousViewport_[1], previousViewport_[2], previousViewport_[3]);
    currentlyDrawing_ = false;
    texture_->markModifiedOnGPU();
}

bool QBTextureDrawer::endDrawToMat(cv::Mat& mat)
{
    if (mat.rows != texture_->height() || mat.cols != texture_->width() || mat.type() != CV_8UC4) {
        QBLogError("Could not finish drawing to matrix, target matrix is too small");
        return false;
    }
    while (glGetError() != GL_NO_ERROR) {
    }
    glReadPixels(0, 0, texture_->width(), texture_->height(), GL_RGBA, GL_UNSIGNED_BYTE, mat.data);
    const GLenum error = glGetError();
    glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(previousFramebuffer_));
    currentlyDrawing_ = false;
    texture_->markModifiedOnGPU();
    if (error != GL_NO_ERROR) {
        QBLogError("Could not finish drawing to matrix, glReadPixels failed: %d", error);
        return false;
    }
    return true;
}
