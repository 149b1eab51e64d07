// Smoothed copies: the session keeps a fine and a coarse edge-preserving
// copy of the working picture, remade after every accepted change.
//
// project:  QBBilateralFilter (range sigma 0.1) on a 2048x1536 texture,
//           6 iterations, scales (1, 6), at most 1024 pixels: both copies
//           (1024x768) as the session makes them, finished on the GPU.
// baseline: the same pictures on the CPU with OpenCV: cv::resize INTER_AREA
//           to 1024x768, then cv::bilateralFilter on the 3 colour channels
//           (it refuses 4) once with the fine copy's reach (d 9, sigma
//           space 2.5: the nine-tap passes) and once with the coarse copy's
//           (d 25, sigma space 6: six iterations of them).
//
// The two do comparable, not identical, work: OpenCV weighs colours by a
// Gaussian of their summed channel differences, the GPU program by a
// sharper kernel of their distance. The colour sigma of 44 levels makes a
// grey step weigh the same on both sides where the GPU kernel has fallen to
// 1/e. Before timing, both sides' copies are checked to be the same size and
// close to each other.
//
// On the software renderer of the test machines the GPU passes run on the
// same two cores as OpenCV; the target keeps the program's cost within a
// small factor of the CPU filter's there.
#include "bench/QBBenchmark.h"

#include "common/QBKit/filters/QBBilateralFilter.h"
#include "common/QBKit/texture/QBCachedTexture.h"
#include "bench/QBRawGL.h"

#include <opencv2/imgproc.hpp>

#include <memory>
#include <string>

namespace {

const cv::Size kPictureSize(2048, 1536);
constexpr unsigned kIterations = 6;
constexpr double kMaximalDimension = 1024;
constexpr double kRangeSigma = 0.1;
constexpr double kOpenCVSigmaColor = 44;

// The process's one headless application and GL context (shared with the
// other benchmark areas); empty when it could be made.
std::string setUpGL()
{
    std::string error;
    return QBBench::headlessApplication(&error) ? std::string() : "no headless GL context: " + error;
}

const cv::Mat& rgbPicture()
{
    static const cv::Mat picture = QBBench::photoLikePicture(kPictureSize);
    return picture;
}

const std::shared_ptr<QBTexture>& workingTexture()
{
    static const std::shared_ptr<QBTexture> texture = [] {
        cv::Mat rgba;
        cv::cvtColor(rgbPicture(), rgba, cv::COLOR_RGB2RGBA);
        return std::shared_ptr<QBTexture>(QBCachedTexture::createWithMat(rgba));
    }();
    return texture;
}

QBBilateralFilter& filter()
{
    static QBBilateralFilter bilateral(kRangeSigma);
    return bilateral;
}

struct Copies {
    cv::Mat fine, coarse;
};

Copies projectCopies()
{
    auto results = filter().multiScaleSeparableFilterOnTexture(workingTexture(), kIterations, kMaximalDimension,
        {1, kIterations});
    glFinish();
    Copies copies;
    if (results.size() == 2) {
        cv::cvtColor(results[0]->matrix(), copies.fine, cv::COLOR_RGBA2RGB);
        cv::cvtColor(results[1]->matrix(), copies.coarse, cv::COLOR_RGBA2RGB);
    }
    return copies;
}

cv::Mat reduced(const cv::Mat& rgb)
{
    cv::Mat small;
    cv::resize(rgb, small, cv::Size(1024, 768), 0, 0, cv::INTER_AREA);
    return small;
}

Copies baselineCopies(const cv::Mat& rgb)
{
    const cv::Mat small = reduced(rgb);
    Copies copies;
    cv::bilateralFilter(small, copies.fine, 9, kOpenCVSigmaColor, 2.5);
    cv::bilateralFilter(small, copies.coarse, 25, kOpenCVSigmaColor, 6.0);
    return copies;
}

// Mean absolute difference in levels, over the colour channels.
double meanDifference(const cv::Mat& a, const cv::Mat& b)
{
    cv::Mat difference;
    cv::absdiff(a, b, difference);
    const cv::Scalar mean = cv::mean(difference);
    return (mean[0] + mean[1] + mean[2]) / 3.0;
}

std::string checkComparable()
{
    if (auto problem = setUpGL(); !problem.empty())
        return problem;
    const Copies project = projectCopies();
    const Copies baseline = baselineCopies(rgbPicture());
    if (project.fine.empty() || project.coarse.empty())
        return "the project made no copies";
    if (project.fine.size() != baseline.fine.size() || project.coarse.size() != baseline.coarse.size())
        return "different sizes: project " + std::to_string(project.fine.cols) + "x"
            + std::to_string(project.fine.rows) + ", baseline " + std::to_string(baseline.fine.cols) + "x"
            + std::to_string(baseline.fine.rows);
    // Different kernels, so not the same pixels; but the same kind of
    // picture: each copy is much closer to the other side's than the
    // reduced picture without any smoothing is (about 1 against 5 levels).
    const cv::Mat unsmoothed = reduced(rgbPicture());
    const std::pair<const cv::Mat*, const cv::Mat*> pairs[] = {
        {&project.fine, &baseline.fine}, {&project.coarse, &baseline.coarse}};
    for (const auto& [ours, theirs] : pairs) {
        const double apart = meanDifference(*ours, *theirs);
        const double unsmoothedApart = meanDifference(unsmoothed, *theirs);
        if (apart > 0.5 * unsmoothedApart)
            return "the two sides smooth differently: " + std::to_string(apart) + " levels apart, the unsmoothed "
                + "picture " + std::to_string(unsmoothedApart);
    }
    return "";
}

bool skipIfNotComparable(benchmark::State& state)
{
    static const std::string problem = checkComparable();
    return QBBench::skipIfDifferent(state, problem);
}

void smoothedCopiesProject(benchmark::State& state)
{
    if (skipIfNotComparable(state))
        return;
    const auto& texture = workingTexture();
    for (auto _ : state) {
        auto copies = filter().multiScaleSeparableFilterOnTexture(texture, kIterations, kMaximalDimension,
            {1, kIterations});
        // The passes are queued, not done, until the GPU finishes them.
        glFinish();
        benchmark::DoNotOptimize(copies.data());
    }
    QBBench::pixelsProcessed(state, kPictureSize);
}

void smoothedCopiesBaseline(benchmark::State& state)
{
    if (skipIfNotComparable(state))
        return;
    const cv::Mat& picture = rgbPicture();
    for (auto _ : state) {
        Copies copies = baselineCopies(picture);
        benchmark::DoNotOptimize(copies.coarse.data);
    }
    QBBench::pixelsProcessed(state, kPictureSize);
}

}  // namespace

QB_BENCHMARK_PAIR(BM_SmoothedCopies_2048x1536, 3.0, smoothedCopiesProject, smoothedCopiesBaseline);
