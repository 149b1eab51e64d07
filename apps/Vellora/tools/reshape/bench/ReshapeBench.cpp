// Reshape: one push event on a tablet's grid (140 rows, 187 columns) over a
// 2048x1536 picture, the tablet's Push at the SIZE slider's middle, centred
// on the picture. Two costs per event, each against a plain baseline:
//
// BM_ReshapePushMeshUpdate
//   project:  GridWarpMesh::warp: the distance test over every interior
//             point, the Gaussian step, the fold-over guard over the cells
//             the step touches, and the upload of the moved rows.
//   baseline: the same step written plainly: the distance test and the
//             step over every interior point, no guard, the whole grid
//             uploaded with glBufferData. (Informational: the guard is work
//             the plain step does not do.)
//
// BM_ReshapePushRender
//   project:  the warped grid drawn into the content (a 2048x1536 target)
//             inside the rectangle the push reports, as the canvas asks for
//             it after the event: only the rows of cells that reach into it.
//   baseline: one textured pass (the kit's copy program on a quad) over the
//             same rectangle of the same target.
//
// BM_ReshapeWholeRender: the same two over the whole picture (what an undo
// or the first frame renders).
//
// BM_ReshapeGridTriangles (informational): the push's rectangle drawn
// through every two-triangle cell of the untouched grid, against the same
// plain pass: what the grid's density alone costs on this GL. A software
// rasteriser shades in small blocks, and cells about 11 pixels wide leave
// most blocks on a triangle's edge, shaded once per triangle that crosses
// them.
//
// Before timing, the two step implementations must give the same grid, and
// the untouched grid must render the rectangle exactly as the plain pass
// does.
#include "bench/QBBenchmark.h"

#include "common/QBKit/rendering/QBTextureDrawer.h"
#include "common/QBKit/texture/QBCachedTexture.h"
#include "apps/Vellora/tools/reshape/GridWarpMesh.h"
#include "bench/QBRawGL.h"

#include <cmath>
#include <memory>
#include <string>

namespace {

using namespace QBBench;

const cv::Size kPicture(2048, 1536);
constexpr std::uint64_t kRows = 140;
// The tablet's Push with the SIZE slider at 0.5, the picture fitted.
const BrushParams kBrush {0.45, 100, 0.0995 * 0.25 + 0.0005};
const QBPoint kCentre {0.5, 0.375};
// A finger moving 6 points between two events on a 1024-point-wide canvas.
constexpr float kStep = 6.0f / 1024;

const cv::Mat& photograph()
{
    static const cv::Mat picture = opaquePhotoLikePicture(kPicture);
    return picture;
}

const std::shared_ptr<QBTexture>& pictureTexture()
{
    static const std::shared_ptr<QBTexture> texture = QBCachedTexture::createWithMat(photograph());
    return texture;
}

std::unique_ptr<GridWarpMesh> makeMesh()
{
    const auto width = static_cast<float>(kPicture.width), height = static_cast<float>(kPicture.height);
    return std::make_unique<GridWarpMesh>(pictureTexture(), QBMatrix4::scale(width, width, 1),
        QBMatrix4::ortho(0, width, 0, height, -1, 1), kRows);
}

WarpParams pushBy(float dx)
{
    WarpParams params;
    params.brushParams = kBrush;
    params.center = kCentre;
    params.translation = {dx, 0};
    return params;
}

// The plain step: every interior point within the cut-off moves by its
// Gaussian weight; the whole grid goes to the GPU.
struct PlainGrid {
    GridWarpMesh::Grid grid;
    std::uint64_t rows = 0, cols = 0;
    GLuint buffer = 0;

    explicit PlainGrid(const GridWarpMesh& mesh)
        : grid(mesh.originalGrid()), rows(mesh.size().numRows), cols(mesh.size().numCols)
    {
        glGenBuffers(1, &buffer);
        glBindBuffer(GL_ARRAY_BUFFER, buffer);
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(grid.size() * sizeof(float)), grid.data(), GL_DYNAMIC_DRAW);
        glBindBuffer(GL_ARRAY_BUFFER, 0);
    }
    ~PlainGrid() { glDeleteBuffers(1, &buffer); }
    PlainGrid(const PlainGrid&) = delete;
    PlainGrid& operator=(const PlainGrid&) = delete;

    void push(const WarpParams& params)
    {
        const float sigma = static_cast<float>(params.brushParams.sigma);
        const float cutoff = sigma * GridWarpMesh::kFalloffCutoff;
        const float cx = static_cast<float>(params.center.x), cy = static_cast<float>(params.center.y);
        const float scaling = static_cast<float>(params.brushParams.translationScaling);
        const float maximum = static_cast<float>(params.brushParams.maxTranslationValue);
        const float tx = params.translation[0] * scaling, ty = params.translation[1] * scaling;
        const float mx = std::copysign(std::min(std::fabs(tx), maximum), tx);
        const float my = std::copysign(std::min(std::fabs(ty), maximum), ty);
        for (std::uint64_t r = 1; r + 1 < rows; ++r)
            for (std::uint64_t c = 1; c + 1 < cols; ++c) {
                float* p = grid.data() + 2 * (r * cols + c);
                const float dx = p[0] - cx, dy = p[1] - cy;
                const float d2 = dx * dx + dy * dy;
                if (d2 > cutoff)
                    continue;
                const float w = std::exp(-d2 / sigma);
                p[0] += mx * w;
                p[1] += my * w;
            }
        glBindBuffer(GL_ARRAY_BUFFER, buffer);
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(grid.size() * sizeof(float)), grid.data(), GL_DYNAMIC_DRAW);
        glBindBuffer(GL_ARRAY_BUFFER, 0);
    }
};

// The rectangle (content points = pixels) the canvas renders after the push.
QBRect pushRectangle()
{
    static const QBRect rect = [] {
        auto mesh = makeMesh();
        return mesh->contentRectForGridRect(mesh->warp(WarpKind::OneDirection, pushBy(kStep)), 1)
            .intersection({0, 0, double(kPicture.width), double(kPicture.height)});
    }();
    return rect;
}

QBRect wholePicture()
{
    return {0, 0, double(kPicture.width), double(kPicture.height)};
}

// --- The mesh update -------------------------------------------------------

const std::string& meshUpdateProblem()
{
    static const std::string problem = [] {
        auto mesh = makeMesh();
        PlainGrid plain(*mesh);
        mesh->warp(WarpKind::OneDirection, pushBy(kStep));
        plain.push(pushBy(kStep));
        if (mesh->lastStepScale() != 1)
            return std::string("the guard limited the benchmark's push");
        for (std::size_t i = 0; i < plain.grid.size(); ++i)
            if (std::fabs(plain.grid[i] - mesh->grid()[i]) > 1e-6f)
                return "the grids differ at float " + std::to_string(i);
        return std::string();
    }();
    return problem;
}

void meshUpdateProject(benchmark::State& state)
{
    if (skipWithoutGL(state) || skipIfDifferent(state, meshUpdateProblem()))
        return;
    auto mesh = makeMesh();
    // Back and forth, so that every event finds the same kind of grid.
    float direction = 1;
    runWarm(state, [&] {
        mesh->warp(WarpKind::OneDirection, pushBy(direction * kStep));
        direction = -direction;
    });
    glFinish();
    state.counters["grid_points"] = static_cast<double>(mesh->size().numGridPoints());
}

void meshUpdateBaseline(benchmark::State& state)
{
    if (skipWithoutGL(state) || skipIfDifferent(state, meshUpdateProblem()))
        return;
    auto mesh = makeMesh();
    PlainGrid plain(*mesh);
    float direction = 1;
    runWarm(state, [&] {
        plain.push(pushBy(direction * kStep));
        direction = -direction;
    });
    glFinish();
    state.counters["grid_points"] = static_cast<double>(plain.grid.size() / 2);
}

// --- The render ---------------------------------------------------------------

struct MeshRender {
    std::unique_ptr<GridWarpMesh> mesh = makeMesh();
    QBTextureDrawer drawer {QBSize {double(kPicture.width), double(kPicture.height)}};

    void draw(const QBRect& rect)
    {
        drawer.beginDraw();
        mesh->drawInRect(rect, 1);
        drawer.endDraw();
    }
};

struct PlainRender {
    RawGL::Texture picture {photograph()};
    RawGL::Texture target {kPicture.width, kPicture.height, nullptr};
    RawGL::Framebuffer framebuffer {target.name()};
    RawGL::TextureProgram program;
    const RawGL::Matrix projection = RawGL::ortho(0, float(kPicture.width), 0, float(kPicture.height));

    explicit PlainRender(const QBRect& rect)
    {
        const auto x0 = float(rect.x), y0 = float(rect.y), x1 = float(rect.maxX()), y1 = float(rect.maxY());
        const auto w = float(kPicture.width), h = float(kPicture.height);
        program.setQuad(x0, y0, x1, y1, x0 / w, y0 / h, x1 / w, y1 / h);
    }

    void draw()
    {
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer.name());
        glViewport(0, 0, target.width(), target.height());
        program.draw(picture.name(), RawGL::identity(), projection);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
    }
};

std::string renderProblem(const QBRect& rect, GridWarpMesh::DrawPath path = GridWarpMesh::DrawPath::Split)
{
    if (rect.isEmpty())
        return "the push changed nothing";
    MeshRender ours;
    ours.mesh->setDrawPath(path);
    ours.draw(rect);
    PlainRender plain(rect);
    if (!plain.program.valid())
        return plain.program.problem();
    plain.draw();
    const cv::Rect pixels(int(rect.x), int(rect.y), int(rect.width), int(rect.height));
    const cv::Mat theirs = RawGL::readFramebuffer(plain.framebuffer.name(), kPicture.width, kPicture.height);
    const cv::Mat mine = ours.drawer.texture()->matrix();
    const double difference = largestDifference(mine(pixels), theirs(pixels));
    return difference == 0 ? std::string()
                           : "the untouched grid renders differently from the plain pass (" + std::to_string(difference) + ")";
}

// `area` and `problem` need GL: they are asked once the context is there.
// `pushed`: the grid as the push left it, else untouched.
void renderProject(benchmark::State& state, QBRect (*area)(), const std::string& (*problem)(),
    GridWarpMesh::DrawPath path = GridWarpMesh::DrawPath::Split, bool pushed = true)
{
    if (skipWithoutGL(state) || skipIfDifferent(state, problem()))
        return;
    const QBRect rect = area();
    MeshRender render;
    render.mesh->setDrawPath(path);
    if (pushed)
        render.mesh->warp(WarpKind::OneDirection, pushBy(kStep));
    runWarm(state, [&] {
        render.draw(rect);
        glFinish();
    });
    state.counters["pixels"] = rect.width * rect.height;
    state.counters["moved_cells"] = static_cast<double>(render.mesh->movedCellCount());
    state.counters["plain_rects"] = static_cast<double>(render.mesh->untouchedRectangleCount());
}

void renderBaseline(benchmark::State& state, QBRect (*area)(), const std::string& (*problem)())
{
    if (skipWithoutGL(state) || skipIfDifferent(state, problem()))
        return;
    const QBRect rect = area();
    PlainRender render(rect);
    runWarm(state, [&] {
        render.draw();
        glFinish();
    });
    state.counters["pixels"] = rect.width * rect.height;
}

const std::string& pushRenderProblem()
{
    static const std::string problem = renderProblem(pushRectangle());
    return problem;
}

const std::string& wholeRenderProblem()
{
    static const std::string problem = renderProblem(wholePicture());
    return problem;
}

const std::string& gridTrianglesProblem()
{
    static const std::string problem = renderProblem(pushRectangle(), GridWarpMesh::DrawPath::WholeGrid);
    return problem;
}

void pushRenderProject(benchmark::State& state)
{
    renderProject(state, pushRectangle, pushRenderProblem);
}

void pushRenderBaseline(benchmark::State& state)
{
    renderBaseline(state, pushRectangle, pushRenderProblem);
}

void wholeRenderProject(benchmark::State& state)
{
    renderProject(state, wholePicture, wholeRenderProblem);
}

void wholeRenderBaseline(benchmark::State& state)
{
    renderBaseline(state, wholePicture, wholeRenderProblem);
}

// The push's rectangle drawn through every cell's two triangles of the
// untouched grid: no warp work and no moved point, only the grid's density.
void gridTrianglesProject(benchmark::State& state)
{
    renderProject(state, pushRectangle, gridTrianglesProblem, GridWarpMesh::DrawPath::WholeGrid, false);
}

void gridTrianglesBaseline(benchmark::State& state)
{
    renderBaseline(state, pushRectangle, gridTrianglesProblem);
}

}  // namespace

QB_BENCHMARK_PAIR(BM_ReshapePushMeshUpdate, 0, meshUpdateProject, meshUpdateBaseline);
QB_BENCHMARK_PAIR(BM_ReshapePushRender, 1.2, pushRenderProject, pushRenderBaseline);
QB_BENCHMARK_PAIR(BM_ReshapeWholeRender, 1.2, wholeRenderProject, wholeRenderBaseline);
QB_BENCHMARK_PAIR(BM_ReshapeGridTriangles, 0, gridTrianglesProject, gridTrianglesBaseline);
