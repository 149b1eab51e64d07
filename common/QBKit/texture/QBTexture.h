#pragma once
// The GPU picture: a 2-D GL texture of RGBA texels with a size and a
// component precision, which can be filled from a CPU matrix, read back,
// cloned, sampled, and evicted to CPU memory or disk while the application
// is in the background. Abstract: QBGLTexture and QBCachedTexture are the
// two kinds.
#include "common/QBKit/base/QBGeometry.h"
#include "common/QBKit/rendering/QBGLResource.h"
#include "platform/image/QBPlatformImage.h"

#include <opencv2/core.hpp>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

class QBCachedTexture;
class QBCompressedImage;
class QBImage;
class QBTextureDrawer;

enum QBTexturePrecision : GLenum {
    QBTexturePrecisionByte = 5121,       // GL_UNSIGNED_BYTE
    QBTexturePrecisionHalfFloat = 36193, // GL_HALF_FLOAT_OES
    QBTexturePrecisionFloat = 5126,      // GL_FLOAT
};

class QBTexture : public std::enable_shared_from_this<QBTexture> {
public:
    virtual ~QBTexture();
    QBTexture(const QBTexture&) = delete;
    QBTexture& operator=(const QBTexture&) = delete;

    static GLenum precisionForMat(const cv::Mat& mat);
    // The matrix type of CPU copies for a precision (CV_8UC4, CV_16UC4, CV_32FC4).
    static int matDataTypeForPrecision(GLenum precision);
    // Deletes leftover cache files ("texture…jpg", "texture…mat") of earlier
    // runs; those of this process's evicted textures stay.
    static void cleanupCachedTextures();
    static constexpr const char* kCacheSubPath = "com.quenby.qbkit.texturecache";

    GLuint glName() const { return name_.get(); }
    QBSize size() const { return size_; }
    void setSize(QBSize size);
    int width() const { return static_cast<int>(size_.width); }
    int height() const { return static_cast<int>(size_.height); }
    GLenum precision() const { return precision_; }
    int matDataType() const { return matDataTypeForPrecision(precision_); }

    GLenum minFilterInterpolation() const { return minFilter_; }
    GLenum magFilterInterpolation() const { return magFilter_; }
    GLenum wrap() const { return wrap_; }
    void setMinFilterInterpolation(GLenum filter);
    void setMagFilterInterpolation(GLenum filter);
    void setWrap(GLenum wrap);

    bool useAlphaChannel = false;
    bool useHighPrecisionByte = false;

    bool cached() const { return cached_; }
    bool cachedToDisk() const { return cachedToDisk_; }
    const cv::Mat& cachedMatrix() const { return cachedMatrix_; }
    const std::string& cacheFilename() const { return cacheFilename_; }
    std::shared_ptr<QBCompressedImage> qbCompressedImageIfAvailable();

    bool isBounded() const { return isBounded_; }
    void bind();
    void unbind();
    void setTextureParameters();

    virtual void loadMat(const cv::Mat& mat) = 0;
    bool reloadFromMat(const cv::Mat& mat);
    virtual void loadTextureFromBuffer(const void* buffer) = 0;
    virtual bool saveTextureToBuffer(void* buffer, QBRect roi) = 0;
    cv::Mat matrixWithROI(QBRect roi);
    cv::Mat matrix();
    std::shared_ptr<QBImage> qbImage();
    std::shared_ptr<QBPlatformImage> uiImage() { return uiImageWithOrientation(QBImageOrientationUp); }
    std::shared_ptr<QBPlatformImage> uiImageWithOrientation(QBImageOrientation orientation);

    std::shared_ptr<QBCachedTexture> clone();
    void cloneToTexture(const std::shared_ptr<QBTexture>& target);
    void cloneToTextureDrawer(QBTextureDrawer& drawer);

    virtual cv::Vec4f pixelValueAtX(float x, float y);
    virtual void pixelValues(std::vector<cv::Vec4f>& values, const std::vector<cv::Point2f>& locations);
    // z is ignored: the same reads as the 2-D locations.
    void pixelValues(std::vector<cv::Vec4f>& values, const std::vector<cv::Point3f>& locations);

    float occupiedMemoryBytes() const;
    std::string description() const;
    virtual const char* className() const { return "QBTexture"; }

    bool storeInMemory();
    bool storeInDisk();
    bool fetchFromDisk();
    bool fetchFromMemory();

    virtual void allocateInGLContext() = 0;
    virtual void freeFromGLContext() = 0;

    // Something rendered into this texture (a drawer calls it); CPU copies
    // made before are stale from now on.
    virtual void markModifiedOnGPU() {}

protected:
    QBTexture(QBSize size, GLenum precision);

    // Reads texels through a temporary framebuffer (rows from the first row of
    // texel memory); handles the driver's read type for half floats.
    bool readPixelsThroughFramebuffer(void* buffer, int x, int y, int width, int height, int matType);
    static cv::Rect clampedROI(QBRect roi, int width, int height);
    cv::Vec4f valueOfMatrixPixel(const cv::Mat& pixel) const;

    QBGLTextureName name_;
    bool cached_ = false;
    bool cachedToDisk_ = false;

private:
    bool storeBytePrecisionTexture();
    bool storeNonBytePrecisionTexture();
    bool fetchBytePrecisionTexture();
    bool fetchNonBytePrecisionTexture();
    bool usesCompressedCache() const { return precision_ == QBTexturePrecisionByte && !useHighPrecisionByte; }

    QBSize size_;
    GLenum precision_;
    GLenum minFilter_ = GL_LINEAR;
    GLenum magFilter_ = GL_LINEAR;
    GLenum wrap_ = GL_CLAMP_TO_EDGE;
    bool isBounded_ = false;
    GLint previousBoundTexture_ = 0;
    cv::Mat cachedMatrix_;
    std::string cacheFilename_;
    std::shared_ptr<QBCompressedImage> compressedImage_;
    std::recursive_mutex cacheMutex_;
};
