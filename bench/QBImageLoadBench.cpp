// Opening a photograph: a 12-megapixel camera JPEG decoded, oriented and
// fitted into the CPU picture the engine starts from.
//
// project:  QBPlatformImage::imageWithData (header check, EXIF orientation,
//           decode) then QBImage::createWithImage(picture, fit, true).
// baseline: what plain code needs for the same pixels: the JPEG header,
//           tjDecompress2 to RGBX, and cv::resize INTER_AREA to the same
//           size when the fit asks for a smaller picture.
//
// The picture is 4000x3000, quality 90, chroma 4:2:0 (what cameras and
// phones write), with an EXIF block. Under the benchmark device's texture
// limit (8192) a fit of 4096 keeps it whole, so that row measures decoding
// alone; the fit of 2048 (2048x1536) adds the resize on both sides.
#include "bench/QBBenchmark.h"

#include "common/QBKit/image/QBImage.h"
#include "platform/image/QBPlatformImage.h"

#include <opencv2/imgproc.hpp>
#include <turbojpeg.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

namespace {

const cv::Size kPictureSize(4000, 3000);

const std::vector<unsigned char>& twelveMegapixelJPEG()
{
    static const std::vector<unsigned char> bytes
        = QBBench::jpegWithEXIF(QBBench::photoLikePicture(kPictureSize), 90, TJSAMP_420);
    return bytes;
}

using Decoder = std::unique_ptr<void, int (*)(tjhandle)>;

Decoder makeDecoder()
{
    return Decoder(tjInitDecompress(), tjDestroy);
}

cv::Mat loadProject(const std::vector<unsigned char>& bytes, double fit, std::string* error)
{
    auto picture = QBPlatformImage::imageWithData(bytes.data(), bytes.size(), error);
    if (!picture)
        return cv::Mat();
    auto image = QBImage::createWithImage(*picture, QBSize {fit, fit}, true);
    return image ? image->image : cv::Mat();
}

cv::Mat loadBaseline(tjhandle decoder, const std::vector<unsigned char>& bytes, double fit)
{
    int width = 0, height = 0, subsampling = 0, colorspace = 0;
    const auto length = static_cast<unsigned long>(bytes.size());
    if (tjDecompressHeader3(decoder, bytes.data(), length, &width, &height, &subsampling, &colorspace) != 0)
        return cv::Mat();
    // A new picture per load, as a loader returns one.
    cv::Mat decoded(height, width, CV_8UC4);
    if (tjDecompress2(decoder, bytes.data(), length, decoded.data, width, static_cast<int>(decoded.step[0]), height,
            TJPF_RGBX, 0)
        != 0)
        return cv::Mat();
    const double scale = std::min(1.0, fit / std::max(width, height));
    const cv::Size target(static_cast<int>(std::floor(width * scale + 1e-6)),
        static_cast<int>(std::floor(height * scale + 1e-6)));
    if (target == decoded.size())
        return decoded;
    cv::Mat resized;
    cv::resize(decoded, resized, target, 0, 0, cv::INTER_AREA);
    return resized;
}

// Both sides must produce the same pixels, or the ratio compares different
// work. Checked once per fit, outside any timing.
std::string checkSameResult(double fit)
{
    std::string error;
    const cv::Mat project = loadProject(twelveMegapixelJPEG(), fit, &error);
    if (project.empty())
        return "the project's load failed: " + error;
    auto decoder = makeDecoder();
    const cv::Mat baseline = loadBaseline(decoder.get(), twelveMegapixelJPEG(), fit);
    if (baseline.empty())
        return "the baseline's load failed";
    if (project.size() != baseline.size() || project.type() != baseline.type())
        return "different results: project " + std::to_string(project.cols) + "x" + std::to_string(project.rows)
            + ", baseline " + std::to_string(baseline.cols) + "x" + std::to_string(baseline.rows);
    const double difference = cv::norm(project, baseline, cv::NORM_INF);
    if (difference > 1)
        return "different pixels: largest difference " + std::to_string(difference);
    return "";
}

const std::string& sameResultProblem(int fit)
{
    static const std::string fit4096 = checkSameResult(4096);
    static const std::string fit2048 = checkSameResult(2048);
    return fit == 4096 ? fit4096 : fit2048;
}

template <int Fit>
void loadProjectBenchmark(benchmark::State& state)
{
    if (QBBench::skipIfDifferent(state, sameResultProblem(Fit)))
        return;
    const auto& bytes = twelveMegapixelJPEG();
    for (auto _ : state) {
        cv::Mat image = loadProject(bytes, Fit, nullptr);
        benchmark::DoNotOptimize(image.data);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes.size()));
}

template <int Fit>
void loadBaselineBenchmark(benchmark::State& state)
{
    if (QBBench::skipIfDifferent(state, sameResultProblem(Fit)))
        return;
    const auto& bytes = twelveMegapixelJPEG();
    // One decoder for every load: the cheapest plain way.
    auto decoder = makeDecoder();
    for (auto _ : state) {
        cv::Mat image = loadBaseline(decoder.get(), bytes, Fit);
        benchmark::DoNotOptimize(image.data);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes.size()));
}

}  // namespace

QB_BENCHMARK_PAIR(BM_LoadJPEG12MP_Fit4096, 1.3, loadProjectBenchmark<4096>, loadBaselineBenchmark<4096>);
QB_BENCHMARK_PAIR(BM_LoadJPEG12MP_Fit2048, 1.3, loadProjectBenchmark<2048>, loadBaselineBenchmark<2048>);
