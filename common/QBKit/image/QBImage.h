#pragma once
// The CPU picture of the engine: one OpenCV matrix (normally CV_8UC4, R G B A
// bytes, rows top to bottom) and its size in pixels. Photographs enter the
// engine through it upright and size-limited; pictures read back from the GPU
// leave through it (files, platform images, compressed images).
#include "common/QBKit/base/QBGeometry.h"
#include "platform/image/QBPlatformImage.h"

#include <opencv2/core.hpp>

#include <filesystem>
#include <memory>
#include <vector>

class QBCompressedImage;

enum QBImageFormat : unsigned long { QBImageFormatJPEG = 0, QBImageFormatPNG = 1 };

class QBImage {
public:
    cv::Mat image;
    QBSize size;

    QBImage() = default;

    // Loads with fit size (NaN, NaN): only the texture limit applies.
    static std::shared_ptr<QBImage> createWithImage(const QBPlatformImage& picture);
    static std::shared_ptr<QBImage> createWithImage(const QBPlatformImage& picture, QBSize fitSize,
        bool forceNonAlpha = false);
    // Loads at full resolution, crops to the normalized rectangle, then fits.
    static std::shared_ptr<QBImage> createWithImage(const QBPlatformImage& picture, QBRect cropRect, QBSize fitSize,
        bool forceNonAlpha = false);
    // copy true converts to 8-bit pixels of its own; false shares the caller's matrix.
    static std::shared_ptr<QBImage> createWithMat(const cv::Mat& mat, bool copy = true, QBRect cropRect = QBRect::null());
    static std::shared_ptr<QBImage> createWithCompressedImage(const QBCompressedImage* compressed);

    void loadImage(const QBPlatformImage& picture, QBSize fitSize, bool forceNonAlpha);
    void loadImageWithoutAlpha(const QBPlatformImage& picture, QBSize fitSize);
    void loadImageWithAlpha(const QBPlatformImage& picture, QBSize fitSize);

    // At most 1: the factor that fits the longer side into the fit size and
    // the device's texture limit.
    static double scaleFactorForTextureLimitWithImageSize(QBSize imageSize, QBSize fitSize);
    void scaleToFitInTextureLimitsAndSize(QBSize fitSize);
    // Maps the stored picture's rectangle onto the upright one (2x3, row major).
    static cv::Matx23d affineTransformationForPortraitOrientation(long orientation, QBSize imageSize);
    void transformMatForPortraitOrientation(long orientation);

    void cropToNormalizedRect(QBRect rect);
    void flipVertically();
    void rotateClockwiseWithAngle(unsigned angle);

    bool writeToPath(const std::filesystem::path& path, unsigned long format, double compressionQuality) const;
    std::shared_ptr<QBPlatformImage> uiImage() const { return uiImageWithScale(1.0); }
    std::shared_ptr<QBPlatformImage> uiImageWithScale(double scale) const;
    std::shared_ptr<QBCompressedImage> compressedImageWithQuality(double quality, bool discardAlpha) const;

    static float symmetricBoundaryConditionForLocation(float location, int signalSize);
    cv::Vec4f pixelValueAtX(float x, float y, bool useGLCoordinates) const;
    void pixelValues(std::vector<cv::Vec4f>& values, const std::vector<cv::Point2f>& locations, bool useGLCoordinates) const;
    void pixelValues(std::vector<cv::Vec4f>& values, const std::vector<cv::Point3f>& locations, bool useGLCoordinates) const;

private:
    void adopt(const cv::Mat& mat, bool copy);
};
