#pragma once
// An ordinary GL texture: texels go up with glTexImage2D and come back with
// glReadPixels through a temporary framebuffer. Float textures cannot be
// render targets on every driver (Mesa refuses them), and their texels only
// ever come from the CPU, so a float texture keeps the uploaded copy to
// answer read-backs.
#include "common/QBKit/texture/QBTexture.h"

class QBImage;

class QBGLTexture : public QBTexture {
public:
    // A GL name with parameters, no storage yet.
    static std::shared_ptr<QBGLTexture> create(QBSize size, GLenum precision);
    // Storage of undefined contents.
    static std::shared_ptr<QBGLTexture> createAndAllocate(QBSize size, GLenum precision);
    static std::shared_ptr<QBGLTexture> createWithMat(const cv::Mat& mat);
    static std::shared_ptr<QBGLTexture> createWithQBImage(const QBImage& image);
    static std::shared_ptr<QBGLTexture> createWithUIImage(const QBPlatformImage& picture);

    ~QBGLTexture() override;
    const char* className() const override { return "QBGLTexture"; }

    void loadMat(const cv::Mat& mat) override;
    void loadTextureFromBuffer(const void* buffer) override;
    bool saveTextureToBuffer(void* buffer, QBRect roi) override;
    void allocateInGLContext() override;
    void freeFromGLContext() override;

protected:
    QBGLTexture(QBSize size, GLenum precision);

private:
    cv::Mat uploadedFloatTexels_;
};
