#pragma once
// A texture whose texels the CPU reads and writes as a matrix. Every render
// target of the engine is one.
//
// There is no shared CPU/GPU pixel memory here, so the texture keeps a CPU
// mirror of its texels and tracks which side is newer: a CPU update
// (beginTextureUpdate … endTextureUpdate) is uploaded when it ends; CPU
// access after the GPU rendered into the texture first refreshes the mirror
// from the GPU. The mirror exists only while the CPU has used it since the
// last render, so untouched render targets cost no CPU memory.
#include "common/QBKit/texture/QBTexture.h"

class QBImage;

class QBCachedTexture : public QBTexture {
public:
    // No storage until texels arrive (loadMat, allocateInGLContext).
    static std::shared_ptr<QBCachedTexture> create(QBSize size, GLenum precision);
    // Storage with every texel zero.
    static std::shared_ptr<QBCachedTexture> createAndAllocate(QBSize size, GLenum precision);
    static std::shared_ptr<QBCachedTexture> createWithMat(const cv::Mat& mat);
    static std::shared_ptr<QBCachedTexture> createWithQBImage(const QBImage& image);
    static std::shared_ptr<QBCachedTexture> createWithUIImage(const QBPlatformImage& picture);

    ~QBCachedTexture() override;
    const char* className() const override { return "QBCachedTexture"; }

    // The CPU view of the texels, current with everything rendered before.
    // Changes made through it reach the GPU at endTextureUpdate.
    cv::Mat beginTextureUpdate();
    void endTextureUpdate();
    bool textureBeingUpdated() const { return textureBeingUpdated_; }

    void createTextureCacheWithMatType(int matType);

    void loadMat(const cv::Mat& mat) override;
    void loadTextureFromBuffer(const void* buffer) override;
    bool saveTextureToBuffer(void* buffer, QBRect roi) override;
    void pixelValues(std::vector<cv::Vec4f>& values, const std::vector<cv::Point2f>& locations) override;
    using QBTexture::pixelValues;
    void allocateInGLContext() override;
    void freeFromGLContext() override;
    void markModifiedOnGPU() override;

    // Whether the CPU mirror currently holds the texels (for tests and the cache).
    bool hasCurrentMirror() const { return mirrorCurrent_; }

protected:
    QBCachedTexture(QBSize size, GLenum precision);

private:
    bool refreshMirror();
    void upload(const void* texels);
    int storageType() const { return storageType_ ? storageType_ : matDataType(); }

    int storageType_ = 0;
    cv::Mat mirror_;
    bool mirrorCurrent_ = false;
    bool textureBeingUpdated_ = false;
};
