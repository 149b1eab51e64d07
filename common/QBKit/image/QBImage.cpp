/*
 * Turns a platform picture into an 8-bit OpenCV matrix in `image`, upright and scaled, and keeps
 * `size` equal to its columns and rows after every step that changes its dimensions. loadImage
 * sends opaque pictures to loadImageWithoutAlpha, which always yields four channels with alpha
 * forced to 255. Other pictures go to loadImageWithAlpha, which keeps the alpha. Both paths use
 * scaleFactorForTextureLimitWithImageSize for size and apply the picture's orientation. Cropping,
 * mirroring and rotating then work on the loaded matrix. Results leave as atomically written
 * files, platform images or QBCompressedImage, and pixelValueAtX samples with mirrored borders.
 */
#include "common/QBKit/image/QBImage.h"

#include "common/QBKit/base/QBInternalInconsistency.h"
#include "common/QBKit/base/QBLogger.h"
#include "common/QBKit/device/QBDevice.h"
#include "common/QBKit/image/QBCompressedImage.h"
#include "platform/storage/QBAtomicFile.h"

#include <opencv2/imgproc.hpp>

#include <cmath>
#include <limits>

namespace {

// Both sides NaN means no fit size: scaleFactorForTextureLimitWithImageSize then only applies the
// texture limit and never enlarges.
const QBSize kNoFitConstraint {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::quiet_NaN()};

// A fit size of (0, 0) skips scaling entirely, the texture limit included, in both load paths.
bool isFullResolution(QBSize fitSize)
{
    return fitSize.width == 0 && fitSize.height == 0;
}

// These four orientations swap width and height, so a stored picture of w x h becomes h x w when
// upright.
bool isQuarterTurn(long orientation)
{
    return orientation == QBImageOrientationLeft || orientation == QBImageOrientationRight
        || orientation == QBImageOrientationLeftMirrored || orientation == QBImageOrientationRightMirrored;
}

// Only values from Up through RightMirrored are accepted; anything else raises.
void checkOrientation(long orientation)
{
    if (orientation < QBImageOrientationUp || orientation > QBImageOrientationRightMirrored)
        QBRaiseInternalInconsistency("Invalid orientation given: %ld", orientation);
}

}  // namespace

std::shared_ptr<QBImage> QBImage::createWithImage(const QBPlatformImage& picture)
{
    return createWithImage(picture, kNoFitConstraint, false);
}

std::shared_ptr<QBImage> QBImage::createWithImage(const QBPlatformImage& picture, QBSize fitSize, bool forceNonAlpha)
{
    auto result = std::make_shared<QBImage>();
    result->loadImage(picture, fitSize, forceNonAlpha);
    return result;
}

std::shared_ptr<QBImage> QBImage::createWithImage(const QBPlatformImage& picture, QBRect cropRect, QBSize fitSize,
    bool forceNonAlpha)
{
    auto result = std::make_shared<QBImage>();
    // Loads at full resolution, so the normalized crop cuts from every source pixel; the fit is
    // applied only to the cropped part.
    result->loadImage(picture, {0, 0}, forceNonAlpha);
    result->cropToNormalizedRect(cropRect);
    result->scaleToFitInTextureLimitsAndSize(fitSize);
    return result;
}

std::shared_ptr<QBImage> QBImage::createWithMat(const cv::Mat& mat, bool copy, QBRect cropRect)
{
    auto result = std::make_shared<QBImage>();
    result->adopt(mat, copy);
    result->cropToNormalizedRect(cropRect);
    return result;
}

std::shared_ptr<QBImage> QBImage::createWithCompressedImage(const QBCompressedImage* compressed)
{
    // A null compressed image, or one whose decompression fails, gives an image with an empty
    // matrix and size 0 x 0.
    return createWithMat(compressed ? compressed->decompressMat() : cv::Mat(), false);
}

void QBImage::adopt(const cv::Mat& mat, bool copy)
{
    // The copy converts to 8-bit with the same channel count and no rescaling, so 16-bit values
    // saturate (1000 becomes 255). max(…, 1) keeps the type valid for an empty matrix. Copying a
    // matrix that already shares `image`'s data leaves `image` as it is.
    if (copy && mat.data != image.data)
        mat.convertTo(image, CV_MAKETYPE(CV_8U, std::max(mat.channels(), 1)), 1.0, 0.0);
    else if (!copy)
        image = mat;
    size = {double(image.cols), double(image.rows)};
}

void QBImage::loadImage(const QBPlatformImage& picture, QBSize fitSize, bool forceNonAlpha)
{
    const QBImageAlphaInfo alpha = picture.alphaInfo();
    // Alpha infos that say none or skip take the opaque path, as does forceNonAlpha; every other
    // kind keeps its alpha.
    if (forceNonAlpha || alpha == QBImageAlphaNone || alpha == QBImageAlphaNoneSkipLast
        || alpha == QBImageAlphaNoneSkipFirst)
        loadImageWithoutAlpha(picture, fitSize);
    else
        loadImageWithAlpha(picture, fitSize);
}

double QBImage::scaleFactorForTextureLimitWithImageSize(QBSize imageSize, QBSize fitSize)
{
    // A fit width alone bounds the longer side, and both sides bound it by the larger one. A fit
    // height alone is ignored. Example: 4000 x 3000 with fit (1024, NaN) and a limit of 4096 gives
    // min(0.256, 1, 1.024) = 0.256. Fit (800, 600) gives 0.2.
    const double limit = double(static_cast<long>(QBDevice::currentDevice().maxTextureSize()));
    const double longest = std::max(imageSize.width, imageSize.height);
    const bool noWidth = std::isnan(fitSize.width), noHeight = std::isnan(fitSize.height);
    double fit;
    if (noWidth && noHeight)
        fit = std::numeric_limits<double>::max();
    else if (noHeight)
        fit = fitSize.width;
    else if (noWidth)
        fit = std::numeric_limits<double>::max();  // only the texture limit, and never enlarge
    else
        fit = std::max(fitSize.width, fitSize.height);
    return std::min(std::min(fit / longest, 1.0), limit / longest);
}

void QBImage::scaleToFitInTextureLimitsAndSize(QBSize fitSize)
{
    if (image.empty())
        return;
    const double factor = scaleFactorForTextureLimitWithImageSize({double(image.cols), double(image.rows)}, fitSize);
    // cv::resize rounds the new dimensions, so 4000 x 3000 at 0.256 becomes 1024 x 768; INTER_AREA
    // averages source pixels when shrinking.
    if (factor != 1.0) {
        cv::Mat resized;
        cv::resize(image, resized, cv::Size(), factor, factor, cv::INTER_AREA);
        image = resized;
    }
    size = {double(image.cols), double(image.rows)};
}

cv::Matx23d QBImage::affineTransformationForPortraitOrientation(long orientation, QBSize imageSize)
{
    checkOrientation(orientation);
    // Translate to the centre, then turn or mirror.
    double a = 1, b = 0, c = 0, d = 1;
    // The linear part is [a c; b d]. For Left, a point (x, y) maps to (-y + tx, x + ty), where tx
    // and ty are half the width and half the height.
    switch (orientation) {
    case QBImageOrientationDown: a = -1; d = -1; break;
    case QBImageOrientationLeft: a = 0; b = 1; c = -1; d = 0; break;     // rotate by pi/2
    case QBImageOrientationRight: a = 0; b = -1; c = 1; d = 0; break;    // rotate by -pi/2
    case QBImageOrientationUpMirrored: a = -1; break;
    case QBImageOrientationDownMirrored: d = -1; break;
    case QBImageOrientationLeftMirrored: a = 0; b = 1; c = 1; d = 0; break;
    case QBImageOrientationRightMirrored: a = 0; b = -1; c = -1; d = 0; break;
    default: break;
    }
    const double tx = imageSize.width / 2, ty = imageSize.height / 2;
    return cv::Matx23d(a, c, tx, b, d, ty);
}

void QBImage::transformMatForPortraitOrientation(long orientation)
{
    checkOrientation(orientation);
    QBApplyOrientation(image, image, orientation);
    size = {double(image.cols), double(image.rows)};
}

void QBImage::loadImageWithoutAlpha(const QBPlatformImage& picture, QBSize fitSize)
{
    // Empty pixels leave `image` and `size` unchanged apart from the log line.
    if (picture.pixels().empty()) {
        QBLogError("Retrieved NULL raw data");
        return;
    }
    const QBSize points = picture.size();
    // Points times scale give pixels. width and height are the target after turning, and the floor
    // runs in float, so 4000 x 0.256 gives 1024.
    const double w = points.width * picture.scale(), h = points.height * picture.scale();
    const double s = isFullResolution(fitSize) ? 1.0 : scaleFactorForTextureLimitWithImageSize({w, h}, fitSize);
    const int width = static_cast<int>(std::floor(static_cast<float>(w * s)));
    const int height = static_cast<int>(std::floor(static_cast<float>(h * s)));
    const long orientation = picture.orientation();

    // The stored picture as opaque RGBA bytes. A JPEG already arrives that way
    // and is adopted without a copy.
    cv::Mat rgba;
    const cv::Mat& stored = picture.pixels();
    // Adopting shares the picture's buffer, so later steps must not write into rgba while it is
    // still that buffer.
    if (stored.type() == CV_8UC4 && (picture.alphaInfo() == QBImageAlphaNoneSkipLast)) {
        rgba = stored;
    } else {
        cv::Mat eight;
        // 16-bit samples scale into 0..255: 65535 becomes 255 and 32768 becomes 128.
        if (stored.depth() == CV_16U)
            stored.convertTo(eight, CV_8U, 255.0 / 65535.0);
        else
            eight = stored;
        switch (eight.channels()) {
        case 1: cv::cvtColor(eight, rgba, cv::COLOR_GRAY2RGBA); break;
        case 2: {
            const bool alphaFirst = picture.alphaInfo() == QBImageAlphaPremultipliedFirst
                || picture.alphaInfo() == QBImageAlphaFirst;
            cv::Mat grey;
            // Two channels are grey plus alpha; only the grey one is kept, taken from index 1 when
            // alpha comes first.
            cv::extractChannel(eight, grey, alphaFirst ? 1 : 0);
            cv::cvtColor(grey, rgba, cv::COLOR_GRAY2RGBA);
            break;
        }
        case 3: cv::cvtColor(eight, rgba, cv::COLOR_RGB2RGBA); break;
        case 4: {
            const bool alphaFirst = picture.alphaInfo() == QBImageAlphaPremultipliedFirst
                || picture.alphaInfo() == QBImageAlphaFirst || picture.alphaInfo() == QBImageAlphaNoneSkipFirst;
            rgba.create(eight.size(), CV_8UC4);
            // Pairs of source and destination channels: alpha-first or skip-first inputs drop
            // channel 0, and the others copy channels 0 to 2. Destination channel 3 stays
            // uninitialised until the opaque fill below.
            const int firstOrder[] = {1, 0, 2, 1, 3, 2};
            const int lastOrder[] = {0, 0, 1, 1, 2, 2};
            cv::mixChannels(&eight, 1, &rgba, 1, alphaFirst ? firstOrder : lastOrder, 3);
            break;
        }
        default:
            QBRaiseInternalInconsistency("Unsupported format of the input UIImage (neither RGBA, RGB or GRAY)");
        }
    }

    // Scale in stored orientation (fewer pixels to turn afterwards), then turn.
    const cv::Size storedTarget = isQuarterTurn(orientation) ? cv::Size(height, width) : cv::Size(width, height);
    cv::Mat scaled;
    // At the same size no resize runs, and scaled still shares rgba, possibly the picture's own
    // pixels.
    if (storedTarget != rgba.size())
        cv::resize(rgba, scaled, storedTarget, 0, 0, cv::INTER_AREA);
    else
        scaled = rgba;
    if (orientation != QBImageOrientationUp) {
        cv::Mat turned;  // never turned in place: scaled may be the picture's own pixels
        QBApplyOrientation(scaled, turned, orientation);
        scaled = turned;
    }
    // Nothing of the source's alpha is read: every pixel is opaque.
    if (scaled.data != stored.data && picture.alphaInfo() != QBImageAlphaNoneSkipLast) {
        // Copies channel 0 of the all-255 plane into channel 3 of scaled.
        const int fromTo[] = {0, 3};
        const cv::Mat opaque(scaled.size(), CV_8UC1, cv::Scalar(255));
        cv::mixChannels(&opaque, 1, &scaled, 1, fromTo, 1);
    }
    image = scaled;
    size = {double(image.cols), double(image.rows)};
}

void QBImage::loadImageWithAlpha(const QBPlatformImage& picture, QBSize fitSize)
{
    const size_t bitsPerComponent = picture.bitsPerComponent();
    if (picture.pixels().empty()) {
        QBLogError("Retrieved NULL raw data");
        return;
    }
    if (bitsPerComponent != 8 && bitsPerComponent != 16)
        QBRaiseInternalInconsistency("Unsupported format of the input UIImage (neither 8 nor 16 bits)");
    // Channels come from bits per pixel, for example 32 / 8 or 64 / 16, both giving 4. raw wraps
    // the picture's bytes with their row stride and copies nothing.
    const int channels = static_cast<int>(picture.bitsPerPixel() / bitsPerComponent);
    const int depth = bitsPerComponent == 8 ? CV_8U : CV_16U;
    const cv::Mat raw(static_cast<int>(picture.pixelHeight()), static_cast<int>(picture.pixelWidth()),
        CV_MAKETYPE(depth, channels), const_cast<unsigned char*>(picture.bytes()), picture.bytesPerRow());
    cv::Mat eight;
    if (depth == CV_16U)
        raw.convertTo(eight, CV_8U, 0.00390625);
    else
        eight = raw;
    const bool alphaFirst = picture.alphaInfo() == QBImageAlphaPremultipliedFirst
        || picture.alphaInfo() == QBImageAlphaFirst;
    cv::Mat result;
    switch (channels) {
    case 1:
    case 3:
        // One and three channels stay as they are (CV_8UC1 or CV_8UC3). The clone makes the image
        // own its pixels instead of the picture's buffer.
        result = eight.clone();
        break;
    case 2: {
        result.create(eight.size(), CV_8UC4);
        // For alpha first, source 0 (alpha) goes to destination 3 and source 1 (grey) to 0, 1 and
        // 2; for alpha last it is the reverse.
        const int firstOrder[] = {0, 3, 1, 0, 1, 1, 1, 2};
        const int lastOrder[] = {0, 0, 0, 1, 0, 2, 1, 3};
        cv::mixChannels(&eight, 1, &result, 1, alphaFirst ? firstOrder : lastOrder, 4);
        break;
    }
    case 4:
        if (alphaFirst) {
            result.create(eight.size(), CV_8UC4);
            // ARGB to RGBA: source 0 goes to 3, and sources 1 to 3 go to 0 to 2.
            const int order[] = {0, 3, 1, 0, 2, 1, 3, 2};
            cv::mixChannels(&eight, 1, &result, 1, order, 4);
        } else {
            result = eight.clone();
        }
        break;
    default:
        QBRaiseInternalInconsistency("Unsupported format of the input UIImage (neither RGBA, RGB or GRAY)");
    }
    image = result;
    // Scaling runs before the turn, so fewer pixels are rotated.
    if (!isFullResolution(fitSize))
        scaleToFitInTextureLimitsAndSize(fitSize);
    transformMatForPortraitOrientation(picture.orientation());
    size = {double(image.cols), double(image.rows)};
}

void QBImage::cropToNormalizedRect(QBRect rect)
{
    // A null rectangle or an empty image makes the crop a no-op.
    if (rect.isNull() || image.empty() || image.total() == 0)
        return;
    if (rect.width <= 0 || rect.height <= 0)
        QBRaiseInternalInconsistency("Invalid crop rectangle: should not be empty.");
    const QBRect clipped = rect.intersection({0, 0, 1, 1});
    // A rectangle wholly outside the picture leaves nothing to crop to.
    if (clipped.isNull() || clipped.x >= 1 || clipped.y >= 1)
        QBRaiseInternalInconsistency("Invalid crop rectangle: should not be empty.");
    // Fractions apply to `size`. Example: (0.25, 0.5, 0.5, 0.5) on 400 x 300 gives 200 x 150 at x
    // 100, y 150. Each side is at least 1 pixel, and the origin is pulled back so the rectangle
    // stays inside.
    const double W = size.width, H = size.height;
    const int width = clipped.width * W > 1 ? static_cast<int>(clipped.width * W) : 1;
    const int height = clipped.height * H > 1 ? static_cast<int>(clipped.height * H) : 1;
    const int x = std::min(static_cast<int>(clipped.x * W), image.cols - width);
    const int y = std::min(static_cast<int>(clipped.y * H), image.rows - height);
    // The clone lets the full-size buffer go instead of keeping a view into it.
    image = image(cv::Rect(x, y, width, height)).clone();
    size = {double(width), double(height)};
}

void QBImage::flipVertically()
{
    // Flip code 1 swaps left and right columns; the dimensions are unchanged, so `size` stays
    // valid.
    cv::flip(image, image, 1);
}

void QBImage::rotateClockwiseWithAngle(unsigned angle)
{
    if (angle == 0 || image.empty())
        return;
    const double C = image.cols, R = image.rows;
    const cv::Point2f centre(static_cast<float>((C - 1) / 2), static_cast<float>((R - 1) / 2));
    // OpenCV turns counter-clockwise for a positive angle, hence the negation.
    cv::Mat rotation = cv::getRotationMatrix2D(centre, -static_cast<double>(angle), 1.0);
    cv::Size output(image.cols, image.rows);
    // For odd multiples of 90 the output swaps dimensions, and the translation moves the centre to
    // the new frame. For 4 x 2, the x offset drops by 1 and the y offset rises by 1. Other angles
    // keep the frame and fill uncovered corners with 0.
    if ((angle / 90) % 2 == 1) {
        output = cv::Size(image.rows, image.cols);
        rotation.at<double>(0, 2) -= (C - 1) / 2 - (R - 1) / 2;
        rotation.at<double>(1, 2) -= (R - 1) / 2 - (C - 1) / 2;
    }
    cv::Mat rotated;
    cv::warpAffine(image, rotated, rotation, output, cv::INTER_NEAREST, cv::BORDER_CONSTANT, cv::Scalar::all(0));
    image = rotated;
    size = {double(image.cols), double(image.rows)};
}

bool QBImage::writeToPath(const std::filesystem::path& path, unsigned long format, double compressionQuality) const
{
    // Any other format fails without writing; encoding goes through the platform image, and the
    // file is replaced atomically.
    if (format != QBImageFormatJPEG && format != QBImageFormatPNG)
        return false;
    auto picture = uiImage();
    if (!picture)
        return false;
    auto bytes = format == QBImageFormatJPEG ? picture->jpegData(compressionQuality) : picture->pngData();
    return bytes && QBAtomicFile::write(path, *bytes);
}

std::shared_ptr<QBPlatformImage> QBImage::uiImageWithScale(double scale) const
{
    if (image.empty())
        return nullptr;
    // Four channels are reported as alpha last and any other count as no alpha. The clone keeps
    // the platform image independent of later changes to `image`.
    const QBImageAlphaInfo alpha = image.channels() == 4 ? QBImageAlphaLast : QBImageAlphaNone;
    return std::make_shared<QBPlatformImage>(image.clone(), alpha, QBImageOrientationUp, scale);
}

std::shared_ptr<QBCompressedImage> QBImage::compressedImageWithQuality(double quality, bool discardAlpha) const
{
    return QBCompressedImage::compressedImageFromMat(image, quality, discardAlpha);
}

float QBImage::symmetricBoundaryConditionForLocation(float location, int signalSize)
{
    // Reflects about 0 and signalSize - 1 without repeating the edge sample. With signalSize 5 (b
    // = 4), -1 gives 1, 5 gives 3 and 6 gives 2.
    const float b = static_cast<float>(signalSize - 1);
    float r = std::fmod(location, b);
    if (r < 0)
        r += b;
    const long period = static_cast<long>(std::floor(location / b));
    return (period % 2 != 0) ? b - r : r;
}

cv::Vec4f QBImage::pixelValueAtX(float x, float y, bool useGLCoordinates) const
{
    // Only CV_8UC4 matrices can be sampled, so images loaded with one or three channels raise
    // here.
    if (image.type() != CV_8UC4)
        QBRaiseInternalInconsistency("Pixel values can only be read from 8-bit RGBA images, not type %d", image.type());
    if (x < 0 || x >= image.cols)
        x = symmetricBoundaryConditionForLocation(x, image.cols);
    if (y < 0 || y >= image.rows)
        y = symmetricBoundaryConditionForLocation(y, image.rows);
    // GL coordinates count rows from the bottom, so y 0 reads the last row.
    if (useGLCoordinates)
        y = static_cast<float>(image.rows) - y - 1;
    // Truncation picks the pixel containing the point; the clamp covers reflected values that land
    // on the size itself. Components are returned in 0..1.
    const int column = std::clamp(static_cast<int>(x), 0, image.cols - 1);
    const int row = std::clamp(static_cast<int>(y), 0, image.rows - 1);
    const cv::Vec4b pixel = image.at<cv::Vec4b>(row, column);
    return cv::Vec4f(pixel[0], pixel[1], pixel[2], pixel[3]) / 255.0f;
}

void QBImage::pixelValues(std::vector<cv::Vec4f>& values, const std::vector<cv::Point2f>& locations,
    bool useGLCoordinates) const
{
    values.resize(locations.size());
    for (size_t i = 0; i < locations.size(); ++i)
        values[i] = pixelValueAtX(locations[i].x, locations[i].y, useGLCoordinates);
}

// Only x and y are read; z is ignored.
void QBImage::pixelValues(std::vector<cv::Vec4f>& values, const std::vector<cv::Point3f>& locations,
    bool useGLCoordinates) const
{
    values.resize(locations.size());
    for (size_t i = 0; i < locations.size(); ++i)
        values[i] = pixelValueAtX(locations[i].x, locations[i].y, useGLCoordinates);
}
