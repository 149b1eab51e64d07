// Red Eye's undo: taking back one of twenty fixed eyes on a 2048x1536
// picture.
//
// project:  RedEyeRenderer::remove of the last circle: its square back from
//           the picture, then the circles that overlap it replayed there
//           (two of the nineteen, as neighbouring circles on a face do).
// baseline: re-rendering the nineteen remaining circles' squares alone (one
//           bake of each square through the program), the least a replay of
//           the remaining circles could cost.
//
// Each repetition restores its own state untimed (the circle applied again),
// so the rows do not depend on their order. The counter "texels/circle" is
// what applying one circle renders, against "picture texels".
#include "bench/QBBenchmark.h"

#include "apps/Vellora/tools/redeye/RedEyePalette.h"
#include "apps/Vellora/tools/redeye/RedEyeRenderer.h"
#include "common/QBKit/texture/QBCachedTexture.h"
#include "bench/QBRawGL.h"

#include <opencv2/imgproc.hpp>

#include <memory>
#include <string>

namespace {

const cv::Size kPictureSize(2048, 1536);
constexpr int kCircles = 20;

std::string setUpGL()
{
    std::string error;
    return QBBench::headlessApplication(&error) ? std::string() : "no headless GL context: " + error;
}

const std::shared_ptr<QBTexture>& picture()
{
    static const std::shared_ptr<QBTexture> texture = [] {
        cv::Mat rgba;
        cv::cvtColor(QBBench::photoLikePicture(kPictureSize), rgba, cv::COLOR_RGB2RGBA);
        return std::shared_ptr<QBTexture>(QBCachedTexture::createWithMat(rgba));
    }();
    return texture;
}

// Twenty eye-sized circles over the picture; the last overlaps two others.
std::vector<Circle> circles()
{
    std::vector<Circle> all;
    for (int i = 0; i < kCircles - 1; ++i) {
        Circle circle(5, 400);
        circle.center = {150.0 + (i % 5) * 400, 150.0 + (i / 5) * 350};
        circle.setRadius(40);
        circle.colorOnApply = RedEyePalette::colors().colorForTag(static_cast<unsigned>(i) % 16);
        all.push_back(circle);
    }
    Circle last(5, 400);
    last.center = {350, 150};
    last.setRadius(60);  // reaches the first two circles
    last.colorOnApply = RedEyePalette::colors().colorForTag(1);
    all.push_back(last);
    return all;
}

QBSize contentSize()
{
    return {static_cast<double>(kPictureSize.width), static_cast<double>(kPictureSize.height)};
}

bool skip(benchmark::State& state)
{
    static const std::string problem = setUpGL();
    return QBBench::skipIfDifferent(state, problem);
}

void undoProject(benchmark::State& state)
{
    if (skip(state))
        return;
    RedEyeRenderer renderer(picture(), contentSize());
    const std::vector<Circle> all = circles();
    for (const Circle& circle : all)
        renderer.apply(circle);
    const std::vector<Circle> remaining(all.begin(), all.end() - 1);
    const std::uint64_t before = renderer.renderedTexels();
    renderer.apply(all.back());
    state.counters["texels/circle"] = static_cast<double>(renderer.renderedTexels() - before);
    state.counters["picture texels"] = static_cast<double>(kPictureSize.area());
    glFinish();
    for (auto _ : state) {
        renderer.remove(all.back(), remaining);
        glFinish();
        state.PauseTiming();
        renderer.apply(all.back());
        glFinish();
        state.ResumeTiming();
    }
}

void undoBaseline(benchmark::State& state)
{
    if (skip(state))
        return;
    RedEyeRenderer renderer(picture(), contentSize());
    const std::vector<Circle> all = circles();
    const std::vector<Circle> remaining(all.begin(), all.end() - 1);
    glFinish();
    QBBench::runWarm(state, [&] {
        for (const Circle& circle : remaining)
            renderer.apply(circle);
        glFinish();
    });
}

}  // namespace

QB_BENCHMARK_PAIR(BM_RedEyeUndoOneOfTwenty_2048x1536, 1.5, undoProject, undoBaseline);
