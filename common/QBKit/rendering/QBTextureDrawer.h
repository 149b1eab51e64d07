#pragma once
// Directs drawing into a texture instead of the screen: a framebuffer with the
// texture as its colour attachment. Between beginDraw and endDraw every draw
// call lands in the texture; the caller's framebuffer and viewport are restored
// afterwards, so a drawer can be used from inside a view's own drawing.
#include "QBKit/base/QBGeometry.h"
#include "QBKit/rendering/QBGLResource.h"

#include <opencv2/core.hpp>

#include <memory>
#include <string>

class QBTexture;

class QBTextureDrawer {
public:
    static constexpr const char* kOutOfMemoryNotification = "Lumiq.OutOfMemory";
    static constexpr const char* kOutOfMemoryErrorInfoKey = "Lumiq.OutOfMemoryErrorInfo";

    // A zero-filled byte texture, or half-float when asked for and the device
    // can render into it.
    explicit QBTextureDrawer(QBSize size, bool useHighPrecisionIfPossible = false);
    explicit QBTextureDrawer(std::shared_ptr<QBTexture> texture);
    ~QBTextureDrawer();
    QBTextureDrawer(const QBTextureDrawer&) = delete;
    QBTextureDrawer& operator=(const QBTextureDrawer&) = delete;

    const std::shared_ptr<QBTexture>& texture() const { return texture_; }
    GLuint framebuffer() const { return framebuffer_.get(); }
    bool currentlyDrawing() const { return currentlyDrawing_; }
    QBSize size() const;
    GLuint glName() const;

    void beginDraw();
    void endDraw();
    // Reads the drawn texels (RGBA bytes) into a matrix of the texture's size
    // and ends the drawing. NO, with the drawing left open, for a wrong matrix.
    bool endDrawToMat(cv::Mat& mat);

private:
    void setupFramebuffer();
    void reportFramebufferError(const std::string& message, GLenum glError);

    std::shared_ptr<QBTexture> texture_;
    QBGLFramebufferName framebuffer_;
    GLint previousFramebuffer_ = 0;
    GLint previousViewport_[4] = {0, 0, 0, 0};
    bool currentlyDrawing_ = false;
};
