// Filters' strength drag on a 2048x1536 picture shown at its own size.
//
// project:  one frame of the drag: the strength moves a point, the canvas
//           draws its frame (the look straight from the lensed picture to
//           the screen, the content texture left alone), glFinish.
// baseline: one pass of the look's program (GradientMappingShaderFsh) over
//           the same 2048x1536 pixels into a texture, glFinish: the least a
//           frame that shows the look can cost.
#include "bench/QBBenchmark.h"
#include "bench/QBRawGL.h"

#include "apps/Vellora/session/VelloraState.h"
#include "apps/Vellora/tools/filters/FiltersViewController.h"
#include "apps/Vellora/tools/filters/PostProcessingEffect.h"
#include "common/QBKit/texture/QBCachedTexture.h"
#include "common/QBKit/view/QBOffscreenViewHost.h"
#include "common/QBKit/view/QBView.h"

#include <opencv2/imgproc.hpp>

#include <memory>
#include <string>

namespace {

const cv::Size kPictureSize(2048, 1536);

struct Stage {
    std::shared_ptr<VelloraState> state = VelloraState::currentState();
    std::unique_ptr<QBOffscreenViewHost> host;
    std::unique_ptr<FiltersViewController> tool;
    std::shared_ptr<QBTexture> target;

    Stage()
    {
        const cv::Mat picture = QBBench::opaquePhotoLikePicture(kPictureSize);
        state->loaded = true;
        state->originalTexture = QBCachedTexture::createWithMat(picture);
        state->workingTexture = QBCachedTexture::createWithMat(picture);
        state->commonContentTexture = QBCachedTexture::createWithMat(picture);
        state->updateSmoothTexturesFromTexture(state->workingTexture);
        host = std::make_unique<QBOffscreenViewHost>(
            QBSize {static_cast<double>(kPictureSize.width), static_cast<double>(kPictureSize.height)});
        tool = std::make_unique<FiltersViewController>(*host);
        tool->trackEvent = nullptr;
        host->setView(tool->qbView());
        tool->loadViewIfNeeded();
        tool->viewWillAppear(false);
        tool->viewDidAppear(false);
        // A paper, a lighting and a texture: every gradient and the overlay read.
        tool->stripButtonPressed(FiltersViewController::kLighting, 6);
        tool->stripButtonPressed(FiltersViewController::kTexture, 4);
        tool->stripButtonPressed(FiltersViewController::kPaper, 10);
        host->renderNow();
        target = QBCachedTexture::createAndAllocate(state->workingTexture->size(), QBTexturePrecisionByte);
        glFinish();
    }
};

std::string problem;

Stage* stage()
{
    // Kept for the process, like the application's own screen.
    static Stage* made = [] {
        if (!QBBench::headlessApplication(&problem))
            return static_cast<Stage*>(nullptr);
        return new Stage();
    }();
    if (!made && problem.empty())
        problem = "no headless GL context";
    return made;
}

bool skip(benchmark::State& state)
{
    Stage* made = stage();
    return QBBench::skipIfDifferent(state, made ? std::string() : problem);
}

void dragFrameProject(benchmark::State& state)
{
    if (skip(state))
        return;
    Stage& s = *stage();
    // Whatever an earlier run left to render goes first, untimed.
    s.host->renderNow();
    s.tool->strengthDragBegan();
    const unsigned before = s.tool->qbView()->contentRenderCount();
    double step = 1;
    QBBench::runWarm(state, [&] {
        s.tool->strengthDragChanged(step);
        step = -step;
        s.host->renderNow();
        glFinish();
    });
    // 0: no frame of the drag rendered the content texture.
    state.counters["content renders"] = s.tool->qbView()->contentRenderCount() - before;
    s.tool->strengthDragEnded();
    QBBench::pixelsProcessed(state, kPictureSize);
}

void dragFrameBaseline(benchmark::State& state)
{
    if (skip(state))
        return;
    Stage& s = *stage();
    QBBench::runWarm(state, [&] {
        s.tool->effect()->applyLookOnTexture(s.target, s.tool->workingTextureWithLens());
        glFinish();
    });
    QBBench::pixelsProcessed(state, kPictureSize);
}

}  // namespace

QB_BENCHMARK_PAIR(BM_FiltersStrengthDragFrame_2048x1536, 1.2, dragFrameProject, dragFrameBaseline);
