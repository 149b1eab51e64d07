/*
 * Turns encoded bytes into a QBPlatformImage and back again. imageWithData first reads the
 * declared size with QBPictureHeader and refuses anything above maxPixels. It then takes the EXIF
 * orientation from QBImageMetadata and decodes JPEG with TurboJPEG, scaled down to fit
 * decodeBudget. Other formats go to OpenCV; they are refused above the budget, or when the decoded
 * size differs from the declared one. The image keeps its stored pixels with their alpha layout,
 * orientation and scale. uprightRGBA flattens these into upright 8-bit RGBA for the encoders and
 * for every resize, which works in points multiplied by the scale.
 */
#include "platform/image/QBPlatformImage.h"

#include "platform/image/QBImageMetadata.h"
#include "platform/image/QBPictureHeader.h"
#include "platform/storage/QBAtomicFile.h"

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <turbojpeg.h>

#include <cmath>
#include <cstring>

namespace {

// Every error path goes through this, so callers may pass a null error pointer.
void setError(std::string* error, const std::string& text)
{
    if (error)
        *error = text;
}

// Ties a TurboJPEG handle to a scope, so every early return destroys it. Copying is deleted so
// that no two owners destroy the same handle.
struct TJHandle {
    tjhandle handle;
    explicit TJHandle(tjhandle h) : handle(h) {}
    ~TJHandle() { if (handle) tjDestroy(handle); }
    TJHandle(const TJHandle&) = delete;
    TJHandle& operator=(const TJHandle&) = delete;
};

// The largest scaled size TurboJPEG offers whose pixel count stays within
// `budget` (1/1 when the picture already does).
tjscalingfactor scaleWithin(int width, int height, double budget)
{
    int count = 0;
    const tjscalingfactor* factors = tjGetScalingFactors(&count);
    tjscalingfactor best {1, 8};
    double bestPixels = 0;
    // Only factors of 1 or less count, and the one giving the most pixels within budget wins. If
    // none fits, 1/8 is returned, and decodeJPEG then refuses the picture. Example: 10000 x 10000
    // against 67108864: 7/8 gives 8750 x 8750 = 76.6 million, too many; 3/4 gives 7500 x 7500 =
    // 56.25 million, which fits and is kept unless another offered factor fits with more.
    for (int i = 0; factors && i < count; ++i) {
        const double pixels = double(TJSCALED(width, factors[i])) * double(TJSCALED(height, factors[i]));
        if (factors[i].num <= factors[i].denom && pixels <= budget && pixels > bestPixels) {
            best = factors[i];
            bestPixels = pixels;
        }
    }
    return best;
}

// CMYK as Adobe applications store it (inverted), to opaque RGBX.
void convertInvertedCMYKToRGBX(cv::Mat& pixels)
{
    // Each channel is stored inverted (255 means no ink), so the result is about c * k / 255. c =
    // 255 with k = 255 gives 255, c = 0 with k = 255 gives 255 - 254 = 1, and k = 0 gives 0
    // whatever c is. Alpha becomes 255.
    pixels.forEach<cv::Vec4b>([](cv::Vec4b& pixel, const int*) {
        const int c = pixel[0], m = pixel[1], y = pixel[2], k = pixel[3];
        pixel = cv::Vec4b(static_cast<uchar>(k - ((255 - c) * k >> 8)), static_cast<uchar>(k - ((255 - m) * k >> 8)),
            static_cast<uchar>(k - ((255 - y) * k >> 8)), 255);
    });
}

// JPEGs decode straight into RGBX: the fourth byte is filled with 255, which
// is exactly the buffer the load without alpha wants. CMYK pictures decode
// the same way and are converted. A picture larger than the decoding budget
// is decoded at the largest reduced scale that fits it (the scaling is part
// of the decompression, so the full size never exists in memory). Any
// warning of the decoder (a truncated or damaged stream) refuses the picture:
// one with missing parts is not one to edit.
std::shared_ptr<QBPlatformImage> decodeJPEG(const unsigned char* bytes, size_t length, QBImageOrientation orientation,
    double budget, std::string* error)
{
    TJHandle decoder(tjInitDecompress());
    if (!decoder.handle) {
        setError(error, std::string("cannot start the JPEG decoder: ") + tjGetErrorStr2(nullptr));
        return nullptr;
    }
    int width = 0, height = 0, subsampling = 0, colorspace = 0;
    if (tjDecompressHeader3(decoder.handle, bytes, static_cast<unsigned long>(length), &width, &height, &subsampling,
            &colorspace) != 0) {
        setError(error, std::string("not a readable JPEG: ") + tjGetErrorStr2(decoder.handle));
        return nullptr;
    }
    const tjscalingfactor scale = scaleWithin(width, height, budget);
    const int scaledWidth = TJSCALED(width, scale), scaledHeight = TJSCALED(height, scale);
    // Catches the case where scaleWithin fell back to 1/8 and even that exceeds the budget.
    if (double(scaledWidth) * double(scaledHeight) > budget) {
        setError(error, "the picture is too large to open");
        return nullptr;
    }
    // Both colour spaces are decoded as TJPF_CMYK, four bytes per pixel like RGBX, so one CV_8UC4
    // buffer serves every path.
    const bool cmyk = colorspace == TJCS_CMYK || colorspace == TJCS_YCCK;
    cv::Mat pixels(scaledHeight, scaledWidth, CV_8UC4);
    // The matrix's own row stride is passed, so TurboJPEG writes straight into it; flags 0 means
    // default decoding.
    if (tjDecompress2(decoder.handle, bytes, static_cast<unsigned long>(length), pixels.data, scaledWidth,
            static_cast<int>(pixels.step[0]), scaledHeight, cmyk ? TJPF_CMYK : TJPF_RGBX, 0) != 0) {
        setError(error, std::string("damaged JPEG: ") + tjGetErrorStr2(decoder.handle));
        return nullptr;
    }
    if (cmyk)
        convertInvertedCMYKToRGBX(pixels);
    // The orientation is only recorded; the pixels stay as stored.
    return std::make_shared<QBPlatformImage>(std::move(pixels), QBImageAlphaNoneSkipLast, orientation);
}

// What the TIFF decoder hands over for 8-bit pictures whose fourth sample is
// marked as alpha is premultiplied (its RGBA interface multiplies
// unassociated alpha in, and associated alpha is stored that way; an
// unmarked fourth sample comes as it is): back to straight colours, as every
// other format gives them.
void unpremultiply(cv::Mat& rgba)
{
    // Rounds to nearest and clamps at 255, and leaves alpha 0 and 255 alone. A channel of 64 at
    // alpha 128 becomes (64 * 255 + 64) / 128 = 128.
    rgba.forEach<cv::Vec4b>([](cv::Vec4b& pixel, const int*) {
        const int alpha = pixel[3];
        if (alpha == 0 || alpha == 255)
            return;
        for (int c = 0; c < 3; ++c)
            pixel[c] = static_cast<uchar>(std::min(255, (pixel[c] * 255 + alpha / 2) / alpha));
    });
}

std::shared_ptr<QBPlatformImage> decodeGeneral(const unsigned char* bytes, size_t length, const QBPictureHeader& header,
    QBImageOrientation orientation, std::string* error)
{
    cv::Mat decoded;
    try {
        // The bytes are wrapped in a one-row matrix, not copied. IMREAD_UNCHANGED keeps 16-bit
        // depth and any fourth channel.
        decoded = cv::imdecode(cv::Mat(1, static_cast<int>(length), CV_8UC1, const_cast<unsigned char*>(bytes)),
            cv::IMREAD_UNCHANGED);
    } catch (const cv::Exception& exception) {
        setError(error, std::string("cannot decode the picture: ") + exception.what());
        return nullptr;
    }
    // Only 8- and 16-bit results are kept, the depths the constructor expects.
    if (decoded.empty() || (decoded.depth() != CV_8U && decoded.depth() != CV_16U)) {
        setError(error, "not a picture this application can read");
        return nullptr;
    }
    QBImageAlphaInfo alpha = QBImageAlphaNone;
    // OpenCV returns BGR or BGRA order, which is swapped to RGB(A). Grey stays single-channel with
    // no alpha.
    switch (decoded.channels()) {
    case 1:
        break;
    case 3:
        cv::cvtColor(decoded, decoded, cv::COLOR_BGR2RGB);
        break;
    case 4:
        cv::cvtColor(decoded, decoded, cv::COLOR_BGRA2RGBA);
        // Only 8-bit TIFFs whose ExtraSamples marks alpha are unpremultiplied; other four-channel
        // results keep their values.
        if (header.format == QBPictureFormat::TIFF && decoded.depth() == CV_8U
            && (header.tiffExtraSample == 1 || header.tiffExtraSample == 2))
            unpremultiply(decoded);
        alpha = QBImageAlphaLast;
        break;
    default:
        setError(error, "unsupported number of colour channels");
        return nullptr;
    }
    return std::make_shared<QBPlatformImage>(std::move(decoded), alpha, orientation);
}

}  // namespace

QBImageOrientation QBImageOrientationFromEXIF(int exifOrientation)
{
    static const QBImageOrientation table[8] = {
        QBImageOrientationUp, QBImageOrientationUpMirrored, QBImageOrientationDown, QBImageOrientationDownMirrored,
        QBImageOrientationLeftMirrored, QBImageOrientationRight, QBImageOrientationRightMirrored, QBImageOrientationLeft,
    };
    // The index is the EXIF value minus 1. 6 maps to Right, which QBApplyOrientation turns a
    // quarter clockwise, and 8 maps to Left. 0, 9 or negative values give Up.
    return exifOrientation >= 1 && exifOrientation <= 8 ? table[exifOrientation - 1] : QBImageOrientationUp;
}

// Inverts the table by searching it, so the two always agree; a value the table lacks gives 1.
int QBEXIFFromImageOrientation(QBImageOrientation orientation)
{
    for (int exif = 1; exif <= 8; ++exif)
        if (QBImageOrientationFromEXIF(exif) == orientation)
            return exif;
    return 1;
}

bool QBApplyOrientation(const cv::Mat& source, cv::Mat& destination, long orientation)
{
    cv::Mat transposed;
    switch (orientation) {
    case QBImageOrientationUp:
        // A distinct destination takes the source's matrix header: both then share pixels, and a
        // write through one shows in the other.
        if (destination.data != source.data)
            destination = source;
        return true;
    case QBImageOrientationDown:
        cv::flip(source, destination, -1);
        return true;
    // Transpose and then a flip around the x axis make a quarter turn counter-clockwise. Right's
    // flip around the y axis makes it clockwise. A 4000 x 3000 stored picture comes out 3000 x
    // 4000.
    case QBImageOrientationLeft:
        cv::transpose(source, transposed);
        cv::flip(transposed, destination, 0);
        return true;
    case QBImageOrientationRight:
        cv::transpose(source, transposed);
        cv::flip(transposed, destination, 1);
        return true;
    case QBImageOrientationUpMirrored:
        cv::flip(source, destination, 1);
        return true;
    case QBImageOrientationDownMirrored:
        cv::flip(source, destination, 0);
        return true;
    case QBImageOrientationLeftMirrored:
        // Transpose alone mirrors across the main diagonal; RightMirrored adds a flip on both axes
        // to mirror across the other one.
        cv::transpose(source, destination);
        return true;
    case QBImageOrientationRightMirrored:
        cv::transpose(source, transposed);
        cv::flip(transposed, destination, -1);
        return true;
    // Leaves destination untouched.
    default:
        return false;
    }
}

std::optional<cv::Size> QBPlatformImage::declaredPixelSize(const unsigned char* bytes, size_t length)
{
    // Header only: no decoder runs, so this is the size before any JPEG scaling or orientation.
    const auto header = QBPictureHeader::read(bytes, length);
    if (!header)
        return std::nullopt;
    return cv::Size(header->width, header->height);
}

std::shared_ptr<QBPlatformImage> QBPlatformImage::imageWithData(const unsigned char* bytes, size_t length,
    std::string* error, double maxPixels, double decodeBudget)
{
    if (!bytes || length == 0) {
        setError(error, "the file is empty");
        return nullptr;
    }
    // Only a picture whose size is known before decoding is decoded at all.
    const auto header = QBPictureHeader::read(bytes, length);
    if (!header) {
        // Asked only to choose the message: a known format with a damaged header, or an unknown
        // file.
        const auto format = QBPictureHeader::formatOf(bytes, length);
        setError(error, format ? std::string("not a readable ") + QBPictureHeader::nameOf(*format) + ": its header is damaged"
                               : std::string("not a picture this application can read"));
        return nullptr;
    }
    const std::string declared = std::to_string(header->width) + " x " + std::to_string(header->height) + " pixels";
    // Compared in double so width * height cannot overflow. 20000 x 20000 = 400 million is refused
    // under the default 268435456.
    if (header->pixelCount() > maxPixels) {
        setError(error, "the picture declares an unacceptable size of " + declared);
        return nullptr;
    }
    // Read for every format before decoding; a picture without a readable tag gets 1, which is Up.
    const QBImageOrientation orientation = QBImageOrientationFromEXIF(QBImageMetadata::exifOrientation(bytes, length));
    // JPEG skips the budget check below because decodeJPEG scales down to fit it.
    if (header->format == QBPictureFormat::JPEG)
        return decodeJPEG(bytes, length, orientation, decodeBudget, error);
    // The other decoders have no reduced decode: above the budget, a clear no.
    if (header->pixelCount() > decodeBudget) {
        setError(error, "the picture is too large to open (" + declared + ")");
        return nullptr;
    }
    // The TIFF decoder turns the pixels upright itself (its orientation tag
    // is the EXIF one): turning them again would undo it.
    const bool decodedUpright = header->format == QBPictureFormat::TIFF;
    auto image = decodeGeneral(bytes, length, *header, decodedUpright ? QBImageOrientationUp : orientation, error);
    // The decoder read the size itself: a picture other than the one the
    // header declared is not trusted.
    const auto isDeclared = [&](int width, int height) { return width == header->width && height == header->height; };
    // A TIFF declared 4000 x 3000 with a quarter-turn orientation may decode as 3000 x 4000 and
    // passes the swapped test. Every other format must match exactly.
    if (image
        && !isDeclared(int(image->pixelWidth()), int(image->pixelHeight()))
        && !(decodedUpright && isDeclared(int(image->pixelHeight()), int(image->pixelWidth())))) {
        setError(error, "the picture is not the size it declares");
        return nullptr;
    }
    return image;
}

std::shared_ptr<QBPlatformImage> QBPlatformImage::imageWithContentsOfFile(const std::filesystem::path& path,
    std::string* error, double maxPixels, double decodeBudget)
{
    std::string readError;
    // Reads the file with a limit of 2^30 bytes; the reader's error text is passed through
    // unchanged.
    auto bytes = QBAtomicFile::read(path, size_t(1) << 30, &readError);
    if (!bytes) {
        setError(error, readError);
        return nullptr;
    }
    return imageWithData(bytes->data(), bytes->size(), error, maxPixels, decodeBudget);
}

// A zero, negative or NaN scale becomes 1, so size() never divides by zero or returns a negative
// size.
QBPlatformImage::QBPlatformImage(cv::Mat pixels, QBImageAlphaInfo alphaInfo, QBImageOrientation orientation, double scale)
    : pixels_(std::move(pixels)), alphaInfo_(alphaInfo), orientation_(orientation), scale_(scale > 0 ? scale : 1.0)
{
}

QBSize QBPlatformImage::size() const
{
    // Quarter turns swap the displayed sides. 4000 x 3000 stored pixels with Right at scale 2 give
    // 1500 x 2000 points.
    const bool quarterTurn = orientation_ == QBImageOrientationLeft || orientation_ == QBImageOrientationRight
        || orientation_ == QBImageOrientationLeftMirrored || orientation_ == QBImageOrientationRightMirrored;
    const double w = pixels_.cols / scale_, h = pixels_.rows / scale_;
    return quarterTurn ? QBSize {h, w} : QBSize {w, h};
}

cv::Mat QBPlatformImage::uprightRGBA() const
{
    cv::Mat eight;
    // 16-bit samples are divided by 256 and rounded with saturation: 65535 becomes 255 and 256
    // becomes 1.
    if (pixels_.depth() == CV_16U)
        pixels_.convertTo(eight, CV_8U, 1.0 / 256.0);
    else
        eight = pixels_;
    cv::Mat rgba;
    switch (eight.channels()) {
    case 1: cv::cvtColor(eight, rgba, cv::COLOR_GRAY2RGBA); break;
    case 3: cv::cvtColor(eight, rgba, cv::COLOR_RGB2RGBA); break;
    case 4:
        // Alpha-first layouts are reordered to RGBA: source channel 0 goes to 3, and channels 1,
        // 2, 3 go to 0, 1, 2.
        if (alphaInfo_ == QBImageAlphaFirst || alphaInfo_ == QBImageAlphaPremultipliedFirst
            || alphaInfo_ == QBImageAlphaNoneSkipFirst) {
            rgba.create(eight.size(), CV_8UC4);
            const int order[] = {0, 3, 1, 0, 2, 1, 3, 2};
            cv::mixChannels(&eight, 1, &rgba, 1, order, 4);
        } else {
            // Cloned, not shared, so that the alpha fill and the in-place orientation below never
            // write into pixels_.
            rgba = eight.clone();
        }
        // Layouts without alpha get a constant 255 in the fourth channel; premultiplied colours
        // are not divided.
        if (alphaInfo_ == QBImageAlphaNoneSkipFirst || alphaInfo_ == QBImageAlphaNoneSkipLast
            || alphaInfo_ == QBImageAlphaNone) {
            const int fromTo[] = {0, 3};
            cv::Mat opaque(rgba.size(), CV_8UC1, cv::Scalar(255));
            cv::mixChannels(&opaque, 1, &rgba, 1, fromTo, 1);
        }
        break;
    default:
        return cv::Mat();
    }
    // rgba is a fresh buffer on every path by now, so orienting it in place leaves the stored
    // pixels alone.
    QBApplyOrientation(rgba, rgba, orientation_);
    return rgba;
}

std::optional<std::vector<unsigned char>> QBPlatformImage::jpegData(double quality) const
{
    // Upright RGBA bytes with alpha last are what the encoder takes: no copy.
    const bool encodable = pixels_.type() == CV_8UC4 && orientation_ == QBImageOrientationUp
        && (alphaInfo_ == QBImageAlphaLast || alphaInfo_ == QBImageAlphaPremultipliedLast
            || alphaInfo_ == QBImageAlphaNoneSkipLast);
    // TJPF_RGBX makes the encoder skip the fourth byte, so alpha is dropped on both paths.
    const cv::Mat rgba = encodable ? pixels_ : uprightRGBA();
    if (rgba.empty())
        return std::nullopt;
    TJHandle encoder(tjInitCompress());
    if (!encoder.handle)
        return std::nullopt;
    unsigned char* out = nullptr;
    unsigned long outLength = 0;
    // Quality 0..1 becomes 1..100 after rounding: 0.92 gives 92, 0 or less gives 1, and above 1
    // gives 100. 4:4:4 keeps full colour resolution.
    const int jpegQuality = std::clamp(static_cast<int>(std::lround(quality * 100.0)), 1, 100);
    if (tjCompress2(encoder.handle, rgba.data, rgba.cols, static_cast<int>(rgba.step[0]), rgba.rows, TJPF_RGBX, &out,
            &outLength, TJSAMP_444, jpegQuality, TJFLAG_ACCURATEDCT) != 0) {
        // TurboJPEG may have allocated a buffer before failing; it is freed either way.
        tjFree(out);
        return std::nullopt;
    }
    std::vector<unsigned char> result(out, out + outLength);
    tjFree(out);
    return result;
}

std::optional<std::vector<unsigned char>> QBPlatformImage::pngData() const
{
    cv::Mat upright;
    // Grey and RGB pictures keep their depth, so 16-bit ones stay 16-bit. Four channels are
    // rebuilt through uprightRGBA so that their alpha layout is honoured, which makes them 8-bit.
    QBApplyOrientation(pixels_, upright, orientation_);
    cv::Mat bgr;
    switch (upright.channels()) {
    case 1: bgr = upright; break;
    case 3: cv::cvtColor(upright, bgr, cv::COLOR_RGB2BGR); break;
    case 4: {
        cv::Mat rgba = uprightRGBA();
        cv::cvtColor(rgba, bgr, cv::COLOR_RGBA2BGRA);
        break;
    }
    default: return std::nullopt;
    }
    std::vector<unsigned char> result;
    try {
        if (!cv::imencode(".png", bgr, result))
            return std::nullopt;
    } catch (const cv::Exception&) {
        return std::nullopt;
    }
    return result;
}

std::shared_ptr<QBPlatformImage> QBPlatformImage::resizeToSize(QBSize size, QBResizeQuality quality, double scale,
    bool isOpaque) const
{
    const double target = scale > 0 ? scale : 1.0;
    // The point size is floored, multiplied by the scale and truncated: 100.7 points at scale 2
    // give 200 pixels. The result keeps that scale, so its size() is 100 points.
    const int width = static_cast<int>(std::floor(static_cast<float>(size.width)) * target);
    const int height = static_cast<int>(std::floor(static_cast<float>(size.height)) * target);
    if (width <= 0 || height <= 0)
        return nullptr;
    cv::Mat rgba = uprightRGBA();
    if (rgba.empty())
        return nullptr;
    int interpolation = cv::INTER_NEAREST;
    if (quality == QBResizeQualityMedium)
        interpolation = cv::INTER_LINEAR;
    else if (quality == QBResizeQualityHigh)
        interpolation = (width < rgba.cols || height < rgba.rows) ? cv::INTER_AREA : cv::INTER_CUBIC;
    cv::Mat resized;
    cv::resize(rgba, resized, cv::Size(width, height), 0, 0, interpolation);
    // Opaque results drop the fourth channel entirely. Otherwise whatever uprightRGBA produced is
    // labelled straight alpha last.
    if (isOpaque) {
        cv::Mat rgb;
        cv::cvtColor(resized, rgb, cv::COLOR_RGBA2RGB);
        return std::make_shared<QBPlatformImage>(std::move(rgb), QBImageAlphaNone, QBImageOrientationUp, target);
    }
    return std::make_shared<QBPlatformImage>(std::move(resized), QBImageAlphaLast, QBImageOrientationUp, target);
}

std::shared_ptr<QBPlatformImage> QBPlatformImage::resizeToSize(QBSize size, QBResizeQuality quality, double scale) const
{
    // Always opaque: alpha is dropped.
    return resizeToSize(size, quality, scale, true);
}

std::shared_ptr<QBPlatformImage> QBPlatformImage::resizeWithFactor(double factor, QBResizeQuality quality,
    bool isOpaque) const
{
    const QBSize current = size();
    // Passes this image's own scale, so points and pixels are scaled by the same factor.
    return resizeToSize({current.width * factor, current.height * factor}, quality, scale_, isOpaque);
}

std::shared_ptr<QBPlatformImage> QBPlatformImage::resizeWithMaximalDimensions(QBSize dimensions, QBResizeQuality quality,
    double scale) const
{
    const QBSize current = size();
    // The larger ratio is the divisor, so both sides fit and the aspect is kept. 4000 x 3000
    // points into 1296 x 1296 divide by about 3.086, giving about 1296 x 972. A smaller picture
    // gets a divisor below 1 and is enlarged.
    const float e = std::max(static_cast<float>(current.height / dimensions.height),
        static_cast<float>(current.width / dimensions.width));
    return resizeToSize({current.width / e, current.height / e}, quality, scale);
}

std::shared_ptr<QBPlatformImage> QBPlatformImage::resizeWithMaximalDimension(double dimension, QBResizeQuality quality,
    double scale) const
{
    return resizeWithMaximalDimensions({dimension, dimension}, quality, scale);
}

std::shared_ptr<QBPlatformImage> QBPlatformImage::resizeWithMinimalDimensions(QBSize dimensions, QBResizeQuality quality,
    double scale) const
{
    const QBSize current = size();
    // The smaller ratio makes the shorter side match. 4000 x 3000 with a minimum of 1000 divides
    // by 3, giving 1333 x 1000 after flooring; the other side may exceed its bound.
    const float e = std::min(static_cast<float>(current.height / dimensions.height),
        static_cast<float>(current.width / dimensions.width));
    return resizeToSize({std::floor(current.width / e), std::floor(current.height / e)}, quality, scale);
}

std::shared_ptr<QBPlatformImage> QBPlatformImage::resizeWithMinimalDimension(double dimension, QBResizeQuality quality,
    double scale) const
{
    return resizeWithMinimalDimensions({dimension, dimension}, quality, scale);
}

std::vector<QBImageSizePreset> QBPlatformImage::sizesForResizing() const
{
    const QBSize current = size();
    const double longest = std::max(current.width, current.height);
    std::vector<QBImageSizePreset> presets;
    // A preset is offered only when the longest displayed side exceeds its bound, so choosing it
    // always shrinks the picture, and Full is always offered. A longest side of 1000 gives Small,
    // Medium and Full.
    if (longest > 320)
        presets.push_back(QBImageSizePresetSmall);
    if (longest > 640)
        presets.push_back(QBImageSizePresetMedium);
    if (longest > 1296)
        presets.push_back(QBImageSizePresetLarge);
    presets.push_back(QBImageSizePresetFull);
    return presets;
}

std::shared_ptr<const QBPlatformImage> QBPlatformImage::resizeToSizePreset(QBImageSizePreset preset) const
{
    const auto presets = sizesForResizing();
    // Full, or a preset not offered at this size, returns this very image. shared_from_this
    // requires the image to be owned by a shared_ptr.
    if (std::find(presets.begin(), presets.end(), preset) == presets.end() || preset == QBImageSizePresetFull)
        return shared_from_this();
    static const double bounds[] = {320, 640, 1296};
    // Indexed by preset value 0..2, which the check above guarantees. The result is high quality
    // and opaque, at this image's scale.
    return resizeWithMaximalDimension(bounds[preset], QBResizeQualityHigh, scale_);
}
