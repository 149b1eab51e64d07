#pragma once
// The platform's picture: decoded pixels exactly as stored in the file (before
// orientation is applied), with the properties the image buffer reads from it,
// and the encoders and redraw-style resizing of a platform image.
//
// Decoding: TurboJPEG for JPEG, OpenCV imgcodecs for PNG, TIFF, BMP and WebP,
// Exiv2 for the EXIF orientation. Only those formats are decoded, and only
// after their header has declared an acceptable size (QBPictureHeader), so a
// picture that claims a huge size is refused cheaply.
#include "common/QBKit/base/QBGeometry.h"

#include <opencv2/core.hpp>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

enum QBImageAlphaInfo : int {
    QBImageAlphaNone = 0,
    QBImageAlphaPremultipliedLast = 1,
    QBImageAlphaPremultipliedFirst = 2,
    QBImageAlphaLast = 3,
    QBImageAlphaFirst = 4,
    QBImageAlphaNoneSkipLast = 5,
    QBImageAlphaNoneSkipFirst = 6,
    QBImageAlphaOnly = 7,
};

enum QBImageOrientation : long {
    QBImageOrientationUp = 0,
    QBImageOrientationDown = 1,
    QBImageOrientationLeft = 2,
    QBImageOrientationRight = 3,
    QBImageOrientationUpMirrored = 4,
    QBImageOrientationDownMirrored = 5,
    QBImageOrientationLeftMirrored = 6,
    QBImageOrientationRightMirrored = 7,
};

enum QBResizeQuality : int { QBResizeQualityLow = 0, QBResizeQualityMedium = 1, QBResizeQualityHigh = 2 };

enum QBImageSizePreset : int {
    QBImageSizePresetSmall = 0,
    QBImageSizePresetMedium = 1,
    QBImageSizePresetLarge = 2,
    QBImageSizePresetFull = 3,
};

// EXIF orientation tag 1..8 in the enumeration above; anything else is up.
QBImageOrientation QBImageOrientationFromEXIF(int exifOrientation);
int QBEXIFFromImageOrientation(QBImageOrientation orientation);

// Brings stored pixels upright by the orientation table (flips and transposes
// only; no resampling). source and destination may be the same matrix; a
// distinct destination never shares the source's pixels unless the
// orientation is up. Returns false for a value outside 0..7.
bool QBApplyOrientation(const cv::Mat& source, cv::Mat& destination, long orientation);

class QBPlatformImage : public std::enable_shared_from_this<QBPlatformImage> {
public:
    // Largest pixel count a file may declare before it is refused unread.
    static constexpr double kDefaultMaxPixels = 268435456.0;  // 16384 x 16384
    // Largest pixel count ever decoded (8192 x 8192): a larger JPEG is decoded
    // at a reduced scale (its pixels are then fewer than the file's), any
    // other format is refused. Keeps a decode, with the conversions after
    // it, well below 1.5 GB.
    static constexpr double kMaxDecodedPixels = 67108864.0;

    // maxPixels: the largest size the file may declare; decodeBudget: the
    // most pixels decoded (see kMaxDecodedPixels).
    static std::shared_ptr<QBPlatformImage> imageWithContentsOfFile(const std::filesystem::path& path,
        std::string* error = nullptr, double maxPixels = kDefaultMaxPixels, double decodeBudget = kMaxDecodedPixels);
    static std::shared_ptr<QBPlatformImage> imageWithData(const unsigned char* bytes, size_t length,
        std::string* error = nullptr, double maxPixels = kDefaultMaxPixels, double decodeBudget = kMaxDecodedPixels);

    // The pixel size a file declares, read from its header only; null for a
    // format that is not decoded.
    static std::optional<cv::Size> declaredPixelSize(const unsigned char* bytes, size_t length);

    // Adopts pixels (8- or 16-bit, 1 to 4 channels, in the layout alphaInfo says).
    QBPlatformImage(cv::Mat pixels, QBImageAlphaInfo alphaInfo, QBImageOrientation orientation = QBImageOrientationUp,
        double scale = 1.0);

    // Stored pixels: rows top to bottom as in the file, before orientation.
    const cv::Mat& pixels() const { return pixels_; }
    size_t pixelWidth() const { return static_cast<size_t>(pixels_.cols); }
    size_t pixelHeight() const { return static_cast<size_t>(pixels_.rows); }
    size_t bitsPerComponent() const { return pixels_.elemSize1() * 8; }
    size_t bitsPerPixel() const { return pixels_.elemSize() * 8; }
    size_t bytesPerRow() const { return pixels_.step[0]; }
    const unsigned char* bytes() const { return pixels_.data; }
    QBImageAlphaInfo alphaInfo() const { return alphaInfo_; }
    QBImageOrientation orientation() const { return orientation_; }
    double scale() const { return scale_; }
    // Size in points as displayed: orientation applied, divided by the scale.
    QBSize size() const;

    // Encoders (quality 0..1). Orientation is applied to the encoded pixels.
    std::optional<std::vector<unsigned char>> jpegData(double quality) const;
    std::optional<std::vector<unsigned char>> pngData() const;

    // Redraw-style resizing; sizes in points.
    std::shared_ptr<QBPlatformImage> resizeToSize(QBSize size, QBResizeQuality quality, double scale, bool isOpaque) const;
    std::shared_ptr<QBPlatformImage> resizeToSize(QBSize size, QBResizeQuality quality, double scale) const;
    std::shared_ptr<QBPlatformImage> resizeWithFactor(double factor, QBResizeQuality quality, bool isOpaque) const;
    std::shared_ptr<QBPlatformImage> resizeWithMaximalDimensions(QBSize dimensions, QBResizeQuality quality, double scale) const;
    std::shared_ptr<QBPlatformImage> resizeWithMaximalDimension(double dimension, QBResizeQuality quality, double scale) const;
    std::shared_ptr<QBPlatformImage> resizeWithMinimalDimensions(QBSize dimensions, QBResizeQuality quality, double scale) const;
    std::shared_ptr<QBPlatformImage> resizeWithMinimalDimension(double dimension, QBResizeQuality quality, double scale) const;
    std::vector<QBImageSizePreset> sizesForResizing() const;
    std::shared_ptr<const QBPlatformImage> resizeToSizePreset(QBImageSizePreset preset) const;

    // Pixels upright, as 8-bit RGBA (premultiplied data stays premultiplied).
    cv::Mat uprightRGBA() const;

private:
    cv::Mat pixels_;
    QBImageAlphaInfo alphaInfo_;
    QBImageOrientation orientation_;
    double scale_;
};
