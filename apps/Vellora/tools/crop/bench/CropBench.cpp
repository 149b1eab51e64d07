// Canvas: the first crop of a 12-megapixel photograph, cut from its file.
//
// project:  CropPictures::cutFromOriginal (the JPEG decoded through the
//           platform image with its header and EXIF checks, brought upright
//           at full resolution, the middle two thirds cut and fitted into the
//           2048-pixel editing size), then the three textures the session
//           makes of it (original, working, shared content).
// baseline: the raw steps: the JPEG header, TurboJPEG decoding into a new
//           RGBX picture (a crop decodes once: there is no buffer of an
//           earlier one to reuse), OpenCV's area resize of the same region
//           to the same size, and three plain glTexImage2D uploads.
//
// Both decode the same JPEG (with an EXIF block, orientation up), make the
// same pixels (checked once, untimed) and end with the same three textures;
// glFinish closes every repetition.
#include "bench/QBBenchmark.h"

#include "apps/Vellora/tools/crop/CropPictures.h"
#include "common/QBKit/image/QBImage.h"
#include "common/QBKit/texture/QBCachedTexture.h"
#include "common/QBKit/texture/QBGLTexture.h"
#include "bench/QBRawGL.h"

#include <opencv2/imgproc.hpp>
#include <turbojpeg.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

const cv::Size kPhotoSize(4000, 3000);  // 12 megapixels
const QBSize kEditingSize {2048, 1536};
// The middle two thirds, a common portrait crop.
const QBRect kCrop {1.0 / 6, 1.0 / 6, 2.0 / 3, 2.0 / 3};

std::string setUpGL()
{
    std::string error;
    return QBBench::headlessApplication(&error) ? std::string() : "no headless GL context: " + error;
}

const std::vector<unsigned char>& photograph()
{
    static const std::vector<unsigned char> jpeg = QBBench::jpegWithEXIF(QBBench::photoLikePicture(kPhotoSize), 90,
        TJSAMP_444);
    return jpeg;
}

// The raw steps' picture: decoded, cut on the texels the rectangle rounds to,
// fitted with the longer side into the editing size.
cv::Mat rawCut(tjhandle decoder, const std::vector<unsigned char>& jpeg)
{
    int width = 0, height = 0, subsampling = 0, colorspace = 0;
    const auto length = static_cast<unsigned long>(jpeg.size());
    if (tjDecompressHeader3(decoder, jpeg.data(), length, &width, &height, &subsampling, &colorspace) != 0)
        return {};
    cv::Mat decoded(height, width, CV_8UC4);
    if (tjDecompress2(decoder, jpeg.data(), length, decoded.data, width, static_cast<int>(decoded.step[0]), height,
            TJPF_RGBX, 0)
        != 0)
        return {};
    const auto edge = [](double at, int extent) { return static_cast<int>(std::lround(at * extent)); };
    const int x0 = edge(kCrop.x, width), x1 = edge(kCrop.maxX(), width);
    const int y0 = edge(kCrop.y, height), y1 = edge(kCrop.maxY(), height);
    const cv::Rect region(x0, y0, x1 - x0, y1 - y0);
    const double factor = std::min(std::max(kEditingSize.width, kEditingSize.height) / std::max(region.width, region.height), 1.0);
    const cv::Size fitted(static_cast<int>(std::floor(region.width * factor)),
        static_cast<int>(std::floor(region.height * factor)));
    cv::Mat result;
    cv::resize(decoded(region), result, fitted, 0, 0, cv::INTER_AREA);
    return result;
}

// Both sides must make the same pixels, or the ratio compares different work.
std::string checkSameResult()
{
    tjhandle decoder = tjInitDecompress();
    const cv::Mat raw = rawCut(decoder, photograph());
    tjDestroy(decoder);
    const auto picture = CropPictures::cutFromOriginal(photograph(), kCrop, kEditingSize, {});
    if (!picture || raw.empty())
        return "a side made no picture";
    if (picture->image.size() != raw.size() || picture->image.type() != raw.type())
        return "the sides make pictures of different sizes";
    cv::Mat difference;
    cv::absdiff(picture->image, raw, difference);
    std::vector<cv::Mat> channels;
    cv::split(difference, channels);  // the fourth byte is padding on the raw side
    for (int c = 0; c < 3; ++c)
        if (cv::countNonZero(channels[c]) != 0)
            return "the sides make different pixels";
    return {};
}

bool skip(benchmark::State& state)
{
    static const std::string problem = [] {
        std::string gl = setUpGL();
        return gl.empty() ? checkSameResult() : gl;
    }();
    return QBBench::skipIfDifferent(state, problem);
}

void firstCropProject(benchmark::State& state)
{
    if (skip(state))
        return;
    const auto& jpeg = photograph();
    QBBench::runWarm(state, [&] {
        auto picture = CropPictures::cutFromOriginal(jpeg, kCrop, kEditingSize, {});
        auto original = QBGLTexture::createWithQBImage(*picture);
        auto working = QBCachedTexture::createWithQBImage(*picture);
        auto content = QBGLTexture::createWithQBImage(*picture);
        glFinish();
        benchmark::DoNotOptimize(content->glName());
    });
    QBBench::pixelsProcessed(state, kPhotoSize);
}

void firstCropBaseline(benchmark::State& state)
{
    if (skip(state))
        return;
    const auto& jpeg = photograph();
    tjhandle decoder = tjInitDecompress();
    QBBench::runWarm(state, [&] {
        const cv::Mat fitted = rawCut(decoder, jpeg);
        for (int i = 0; i < 3; ++i) {
            QBBench::RawGL::Texture texture(fitted);
            benchmark::DoNotOptimize(texture.name());
        }
        glFinish();
    });
    tjDestroy(decoder);
    QBBench::pixelsProcessed(state, kPhotoSize);
}

}  // namespace

QB_BENCHMARK_PAIR(BM_CropFirstCropFromA12MPFile, 1.3, firstCropProject, firstCropBaseline);
