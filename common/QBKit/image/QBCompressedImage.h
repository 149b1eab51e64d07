#pragma once
// An 8-bit picture kept as a JPEG stream, with its alpha channel (when it
// matters) as a second, greyscale JPEG. On disk it is a group of files that
// share one base path: <base>.data and <base>.alpha hold the streams byte for
// byte, and <base>.plist, the index, is written last so that a group is never
// found with an index that describes other data.
#include "common/QBKit/base/QBGeometry.h"

#include <opencv2/core.hpp>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QBCompressedImage {
public:
    using Bytes = std::vector<unsigned char>;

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
};
