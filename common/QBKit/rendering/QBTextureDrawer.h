#pragma once
// Directs drawing into a texture instead of the screen: a framebuffer with the
// texture as its colour attachment. Between beginDraw and endDraw every draw
// call lands in the texture; the caller's framebuffer and viewport are restored
// afterwards, so a drawer can be used from inside a view's own drawing.
#include "common/QBKit/base/QBGeometry.h"
#include "common/QBKit/rendering/QBGLResource.h"
#include "common/QBKit/rendering/QBScopedFramebuffer.h"

#include <opencv2/core.hpp>

#include <memory>
#include <optional>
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
    bool currentlyDrawing() const { return binding_.has_value(); }
    QBSize size() const;
    GLuint glName() const;

    void beginDraw();
    void endDraw();
    // Reads the drawn texels (RGBA bytes) into a matrix of the texture's size
    // and ends the drawing. NO, with the drawing left open, for a wrong matrix.
    bool endDrawToMat(cv::Mat& mat);

private:
    struct FramebufferFailure {
        std::string message;
        GLenum glError;
    };

    void setupFramebuffer();
    // With the framebuffer bound: attaches the texture and checks the result.
    std::optional<FramebufferFailure> attachTexture();
    void reportFramebufferError(const std::string& message, GLenum glError);

    std::shared_ptr<QBTexture> texture_;
    QBGLFramebufferName framebuffer_;
    // While drawing; declared after the framebuffer, so the caller's binding
    // comes back before the framebuffer goes.
    std::optional<QBScopedFramebuffer> binding_;
};
