// Frames' width drag on a 2048x1536 picture shown at its own size.
//
// project:  one frame of the drag: the width moves a point, the canvas draws
//           its frame (the frame program straight from the working picture
//           and the frame image to the screen, the content texture left
//           alone), glFinish.
// baseline: one plain textured pass (the kit's copy program, raw GL) of the
//           picture over the same 2048x1536 pixels, glFinish: the least a
//           frame that shows the picture can cost.
#include "bench/QBBenchmark.h"
#include "bench/QBRawGL.h"

#include "apps/Vellora/session/VelloraState.h"
#include "apps/Vellora/tools/frames/FramesViewController.h"
#include "common/QBKit/texture/QBCachedTexture.h"
#include "common/QBKit/view/QBOffscreenViewHost.h"
#include "common/QBKit/view/QBView.h"

#include <memory>
#include <string>

namespace {

const cv::Size kPictureSize(2048, 1536);

struct Stage {
    std::shared_ptr<VelloraState> state = VelloraState::currentState();
    std::unique_ptr<QBOffscreenViewHost> host;
    std::unique_ptr<FramesViewController> tool;
    cv::Mat picture = QBBench::opaquePhotoLikePicture(kPictureSize);
    QBBench::RawGL::Texture source {picture};
    QBBench::RawGL::Texture target {kPictureSize.width, kPictureSize.height, nullptr};
    std::unique_ptr<QBBench::RawGL::Framebuffer> framebuffer;
    std::unique_ptr<QBBench::RawGL::TextureProgram> copy;

    Stage()
    {
        state->loaded = true;
        state->changed = true;
        state->originalTexture = QBCachedTexture::createWithMat(picture);
        state->workingTexture = QBCachedTexture::createWithMat(picture);
        state->commonContentTexture = QBCachedTexture::createWithMat(picture);
        host = std::make_unique<QBOffscreenViewHost>(
            QBSize {static_cast<double>(kPictureSize.width), static_cast<double>(kPictureSize.height)});
        tool = std::make_unique<FramesViewController>(*host);
        host->setView(tool->qbView());
        tool->loadViewIfNeeded();
        tool->viewWillAppear(false);
        tool->viewDidAppear(false);
        // A patterned frame: the program's most involved path.
        tool->stripButtonPressed(FramesViewController::kClassic, 5);
        host->renderNow();
        framebuffer = std::make_unique<QBBench::RawGL::Framebuffer>(target.name());
        copy = std::make_unique<QBBench::RawGL::TextureProgram>();
        copy->setQuad(0, 0, 1, 1, 0, 0, 1, 1);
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
    std::string reason = made ? std::string() : problem;
    if (made && (!made->framebuffer->complete() || !made->copy->valid()))
        reason = "the baseline's framebuffer or program is not usable: " + made->copy->problem();
    return QBBench::skipIfDifferent(state, reason);
}

void dragFrameProject(benchmark::State& state)
{
    if (skip(state))
        return;
    Stage& s = *stage();
    // Whatever an earlier run left to render goes first, untimed.
    s.host->renderNow();
    s.tool->widthDragBegan();
    const unsigned before = s.tool->qbView()->contentRenderCount();
    double step = 1;
    QBBench::runWarm(state, [&] {
        s.tool->widthDragChanged(step);
        step = -step;
        s.host->renderNow();
        glFinish();
    });
    // 0: no frame of the drag rendered the content texture.
    state.counters["content renders"] = s.tool->qbView()->contentRenderCount() - before;
    s.tool->widthDragEnded();
    QBBench::pixelsProcessed(state, kPictureSize);
}

void dragFrameBaseline(benchmark::State& state)
{
    if (skip(state))
        return;
    Stage& s = *stage();
    const auto identity = QBBench::RawGL::identity();
    const auto projection = QBBench::RawGL::ortho(0, 1, 0, 1);
    QBBench::runWarm(state, [&] {
        glBindFramebuffer(GL_FRAMEBUFFER, s.framebuffer->name());
        glViewport(0, 0, kPictureSize.width, kPictureSize.height);
        glDisable(GL_BLEND);
        s.copy->draw(s.source.name(), identity, projection);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glFinish();
    });
    QBBench::pixelsProcessed(state, kPictureSize);
}

}  // namespace

QB_BENCHMARK_PAIR(BM_FramesWidthDragFrame_2048x1536, 1.5, dragFrameProject, dragFrameBaseline);
