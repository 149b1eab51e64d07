#pragma once
// An 8-bit picture kept as a JPEG stream, with its alpha channel (when it
// matters) as a second, greyscale JPEG. On disk it is a group of files that
// share one base path: <base>.data and <base>.alpha hold the streams byte for
// byte, and <base>.plist, the index, is written last so that a group is never
// found with an index that describes other data.
//
// Where a picture must come back exactly (the undo history), the same two
// streams are PNG instead: lossless, at about three to four times the size
// of a JPEG at 0.95 for a photograph. The index of such a group names its
// codec ("codec": "png"); an index without the key is a JPEG group, as every
// group written before PNG streams existed is.
#include "common/QBKit/base/QBGeometry.h"

#include <opencv2/core.hpp>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// How the streams are coded.
enum class QBCompressedImageCodec {
    JPEG,  // a little is lost at every coding (quality 1.0 still moves colours by up to 5 levels)
    PNG,   // lossless
};

class QBCompressedImage {
public:
    using Bytes = std::vector<unsigned char>;

    QBCompressedImageCodec codec = QBCompressedImageCodec::JPEG;
    int type = CV_8UC4;
    QBSize size;
    std::optional<Bytes> data;
    std::optional<Bytes> alpha;
    // true when the streams were made by the compressor, false when they were
    // read from files. Buffers are owned by the object either way.
    bool freeWhenDone = false;

    // quality in 0..1. nil (null) on failure; the failure is logged.
    static std::shared_ptr<QBCompressedImage> compressedImageFromMat(const cv::Mat& mat, double quality,
        bool discardAlpha);
    // The same, coded without loss: decompressMat gives back exactly the
    // matrix's pixels (alpha 255 where it was discarded).
    static std::shared_ptr<QBCompressedImage> losslessImageFromMat(const cv::Mat& mat, bool discardAlpha);
    // A matrix of `type` and `size`, or an empty one on failure.
    cv::Mat decompressMat() const;

    bool storeInPath(const std::filesystem::path& path) const;
    static std::shared_ptr<QBCompressedImage> compressedImageNamed(const std::filesystem::path& path);
    static bool removeCompressedImageNamed(const std::filesystem::path& path);

    static std::filesystem::path plistNameForPath(const std::filesystem::path& path);
    static std::filesystem::path dataNameForPath(const std::filesystem::path& path);
    static std::filesystem::path alphaNameForPath(const std::filesystem::path& path);

    // JPEG quality for a quality in 0..1: x 100, rounded to the nearest integer.
    static int jpegQualityFor(double quality);
    // The codec's name in a stored index ("jpeg", "png"), and back (null for
    // any other name).
    static const char* nameOfCodec(QBCompressedImageCodec codec);
    static std::optional<QBCompressedImageCodec> codecNamed(const std::string& name);
};
