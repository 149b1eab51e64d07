// One drag event of Patch on a 2048x1536 picture.
//
// project:  the source circle moved by a point: new texture coordinates and
//           boundary colours for the source (read from the CPU copy of the
//           picture, only the rim's samples), the membrane again, the buffers
//           streamed, and the target's square drawn with the picture under it
//           and the patch over it, as the canvas redraws it.
// baseline: the same square drawn with the picture alone, one plain textured
//           pass: what a drag would cost if the patch were free.
//
// Each repetition moves the source back and forth from its own mesh, so the
// rows do not depend on their order. Counters: the texels one event renders
// ("square texels") and the rim samples one event reads ("rim samples").
#include "bench/QBBenchmark.h"

#include "apps/Vellora/tools/patch/CircleProperties.h"
#include "apps/Vellora/tools/patch/CircularMesh.h"
#include "apps/Vellora/tools/patch/PatchRenderer.h"
#include "common/QBKit/rendering/QBTextureDrawer.h"
#include "common/QBKit/texture/QBCachedTexture.h"
#include "bench/QBRawGL.h"

#include <opencv2/imgproc.hpp>

#include <memory>
#include <string>

namespace {

const cv::Size kPictureSize(2048, 1536);
// A blemish-sized patch at the fitted zoom of a 2048 picture on a laptop
// screen (20 screen points is about 60 texels).
const CircleProperties kTarget {{1024, 700}, 60, 0, false};
const CircleProperties kSource {{1180, 720}, 60, 0.3, false};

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

QBSize contentSize()
{
    return {static_cast<double>(kPictureSize.width), static_cast<double>(kPictureSize.height)};
}

bool skip(benchmark::State& state)
{
    static const std::string problem = setUpGL();
    return QBBench::skipIfDifferent(state, problem);
}

// The canvas's content: a drawer over the whole picture.
QBTextureDrawer& content()
{
    static QBTextureDrawer drawer(contentSize());
    return drawer;
}

void dragProject(benchmark::State& state)
{
    if (skip(state))
        return;
    PatchRenderer renderer(picture(), contentSize());
    CircularMesh mesh(renderer.textureSize(), renderer.scale(), CircularMesh::kLevels);  // 2041 vertices, 1024 on the rim
    mesh.setup();
    CircleProperties source = kSource;
    mesh.updateModelviewMatrices(source.modelview(), kTarget.modelview(), renderer.picture());
    const QBRect square = kTarget.boundingSquare();
    const std::uint64_t sampledBefore = mesh.sampledTexels();
    int step = 0;
    auto event = [&] {
        source.center.x = kSource.center.x + (++step % 2);
        mesh.updateModelviewMatrices(source.modelview(), kTarget.modelview(), renderer.picture());
        content().beginDraw();
        renderer.drawContentInRect(square, &mesh);
        content().endDraw();
        glFinish();
    };
    event();
    const std::uint64_t perEvent = mesh.sampledTexels() - sampledBefore;
    for (auto _ : state)
        event();
    state.counters["rim samples"] = static_cast<double>(perEvent);
    state.counters["square texels"] = square.width * square.height;
}

void dragBaseline(benchmark::State& state)
{
    if (skip(state))
        return;
    PatchRenderer renderer(picture(), contentSize());
    const QBRect square = kTarget.boundingSquare();
    QBBench::runWarm(state, [&] {
        content().beginDraw();
        renderer.drawContentInRect(square, nullptr);
        content().endDraw();
        glFinish();
    });
    state.counters["square texels"] = square.width * square.height;
}

}  // namespace

QB_BENCHMARK_PAIR(BM_PatchDragEvent_2048x1536, 0, dragProject, dragBaseline);
