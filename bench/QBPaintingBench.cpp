// Painting: what one finger movement costs on a 2048x1536 picture.
//
// BM_PaintSegmentPreview (target 0.1): one stroke segment of ten brush
//   stamps at a brush tool's default size (twice the finger size, zoom 1)
//   painted into the 2048x1536 mask, then the effect preview rendered for
//   just that segment's strip, against rendering the whole picture through
//   the same effect program (what a preview without strips would do per
//   movement). Both end with glFinish. Counter: milliseconds per segment.
// BM_PaintStroke200 (target 2): a 200-point stroke (a finger moving a few
//   texels, a fraction of a sampling step, between touch events) painted into
//   the mask, against one plain full-mask pass of the painter's copy program.
//   Counter: microseconds per point; in_place 1 when the segments read the
//   mask they draw into (framebuffer fetch), 0 when through the scratch.
// BM_PaintStroke200ThroughScratch (informational): the same stroke with
//   every segment read through the scratch copy, as on a GL without
//   framebuffer fetch.
//
// The painter is the brush tools' own: their brush (footprintBrushWithRadius
// at radius 100), edge avoidance on the picture, and a mask of the precision
// the tools give it on this machine (half-float where the GL renders into
// it). The benchmark device says nothing of the GL's extensions, so this file
// installs one that reports the context's own for the painting rows.
#include "bench/QBBenchmark.h"
#include "bench/QBRawGL.h"

#include "common/QBKit/device/QBDevice.h"
#include "common/QBKit/painting/QBBrush.h"
#include "common/QBKit/painting/QBPainter.h"
#include "common/QBKit/rendering/QBShader.h"
#include "common/QBKit/rendering/QBTextureDrawer.h"
#include "common/QBKit/rendering/QBTexturedRect.h"
#include "common/QBKit/texture/QBCachedTexture.h"

#include <chrono>
#include <cmath>
#include <memory>
#include <sstream>

namespace {

using namespace QBBench;

const cv::Size kPicture(2048, 1536);
const QBSize kContent {2048, 1536};

// An effect of the weight of the brush tools': a 9-tap neighbourhood of the
// picture mixed in by the mask.
const char* const kEffectProgram = R"(
precision mediump float;
uniform sampler2D image;
uniform sampler2D alphaChannel;
varying highp vec2 textureCoordinate;
void main()
{
    highp vec2 texel = vec2(1.0 / 2048.0, 1.0 / 1536.0);
    vec4 sum = vec4(0.0);
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx)
            sum += texture2D(image, textureCoordinate + vec2(float(dx), float(dy)) * texel);
    vec4 picture = texture2D(image, textureCoordinate);
    float mask = texture2D(alphaChannel, textureCoordinate).r;
    gl_FragColor = mix(picture, sum / 9.0, mask);
}
)";

// The benchmark device, but with the context's extensions: a mask renders
// into half-float when the GL can, as on the machines the tools run on.
bool contextHasExtension(const std::string& wanted)
{
    const auto* extensions = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
    std::istringstream names(extensions ? extensions : "");
    std::string name;
    while (names >> name)
        if (name == wanted)
            return true;
    return false;
}

std::shared_ptr<QBTexture> toolMask()
{
    QBDeviceFacts facts;
    facts.platformName = "Benchmark Machine";
    facts.glRenderer = "benchmark renderer";
    facts.glExtensions = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
    facts.glMaxTextureSize = kMaxTextureSize;
    facts.glMaxCombinedTextureUnits = 16;
    QBDevice::replaceCurrentDevice(std::make_shared<QBDevice>(facts, false));
    const bool halfFloat = contextHasExtension("GL_EXT_color_buffer_half_float");
    return QBCachedTexture::createAndAllocate(kContent, halfFloat ? QBTexturePrecisionHalfFloat : QBTexturePrecisionByte);
}

struct Scene {
    std::shared_ptr<QBTexture> mask = toolMask();
    std::shared_ptr<QBTexture> picture = QBCachedTexture::createWithMat(opaquePhotoLikePicture(kPicture));
    std::shared_ptr<QBTexture> content = QBCachedTexture::createAndAllocate(kContent, QBTexturePrecisionByte);
    QBTextureDrawer contentDrawer {content};
    std::unique_ptr<QBPainter> painter;
    std::shared_ptr<QBTextureShader> effect;
    std::unique_ptr<QBTexturedRect> effectRect;
    double brushSize = 0;
    double step = 0;

    Scene()
    {
        QBDevice& device = QBDevice::currentDevice();
        brushSize = device.fingerSizeOnDevice() * (device.isPadIdiom() ? 2 : 1);
        const auto brush = QBBrush::footprintBrushWithRadius(100, 1);
        painter = std::make_unique<QBPainter>(kContent, picture, 0.3, *brush, *brush, brushSize, brushSize, false, mask);
        painter->setPainterIntensity({0.0625f, 0.0625f, 0.0625f, 0.0625f});
        effect = std::make_shared<QBTextureShader>(kEffectProgram, std::vector<std::string> {"image", "alphaChannel"},
            std::vector<std::string> {"modelview", "projection"});
        effectRect = std::make_unique<QBTexturedRect>(
            std::map<std::string, std::shared_ptr<QBTexture>> {{"image", picture}, {"alphaChannel", painter->texture()}},
            effect);
        step = brushSize / 5;
    }
    void renderAll()
    {
        contentDrawer.beginDraw();
        effectRect->drawContentInRect({0, 0, kContent.width, kContent.height}, kContent);
        contentDrawer.endDraw();
    }
    // One segment of ten stamps, starting at a place that moves along so
    // that the mask does not saturate, and its preview.
    void paintSegmentAndPreview(unsigned index)
    {
        const double y = 200 + (index % 12) * 100;
        const QBPoint from {300, y}, to {300 + 9 * step, y};
        std::vector<QBPoint> strip;
        painter->startStrokeWithScale(1);
        painter->paintFrom(from, to, &strip);
        painter->endStroke();
        contentDrawer.beginDraw();
        effectRect->drawContentInTriangleStrip(strip, kContent);
        contentDrawer.endDraw();
    }
};

Scene& scene()
{
    static Scene* made = new Scene();
    return *made;
}

// The strip-only preview equals a full render of the same mask.
std::string segmentProblem()
{
    Scene& s = scene();
    s.painter->reset();
    s.renderAll();
    s.paintSegmentAndPreview(0);
    if (s.painter->strokes().back().points.size() != 10)
        return "the segment did not hold ten stamps";
    const cv::Mat preview = s.content->matrix().clone();
    s.renderAll();
    const double difference = largestDifference(preview, s.content->matrix());
    return difference <= 1 ? "" : "the strip preview differs from a full render by " + std::to_string(difference);
}

bool skipIfWrong(benchmark::State& state)
{
    if (skipWithoutGL(state))
        return true;
    static const std::string problem = segmentProblem();
    return QBBench::skipIfDifferent(state, problem);
}

void segmentProject(benchmark::State& state)
{
    if (skipIfWrong(state))
        return;
    Scene& s = scene();
    unsigned index = 0;
    runWarm(state, [&] {
        s.paintSegmentAndPreview(index++);
        glFinish();
    });
    state.counters["ms_per_segment"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * 1e-3, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    s.painter->reset();
}

void segmentBaseline(benchmark::State& state)
{
    if (skipIfWrong(state))
        return;
    Scene& s = scene();
    runWarm(state, [&] {
        s.renderAll();
        glFinish();
    });
}

constexpr int kStrokePoints = 200;

void paintStroke(benchmark::State& state, bool inPlaceAllowed)
{
    if (skipIfWrong(state))
        return;
    Scene& s = scene();
    s.painter->setPaintInPlaceAllowed(inPlaceAllowed);
    runWarm(state, [&] {
        s.painter->reset();
        s.painter->startStrokeWithScale(1);
        QBPoint last {200, 768};
        for (int i = 1; i < kStrokePoints; ++i) {
            const double t = static_cast<double>(i) / kStrokePoints;
            const QBPoint next {200 + t * 1600, 768 + 400 * std::sin(t * 6.28)};
            s.painter->paintFrom(last, next);
            last = next;
        }
        s.painter->endStroke();
        glFinish();
    });
    state.counters["us_per_point"] = benchmark::Counter(static_cast<double>(state.iterations()) * kStrokePoints * 1e-6,
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["in_place"] = s.painter->paintsInPlace() ? 1 : 0;
    s.painter->setPaintInPlaceAllowed(true);
}

void strokeProject(benchmark::State& state)
{
    paintStroke(state, true);
}

// The same stroke with every segment read through the scratch copy (what a
// GL that cannot read its render target does, and byte masks everywhere).
void strokeThroughScratch(benchmark::State& state)
{
    paintStroke(state, false);
}

// One pass over the whole mask: the copy a painter without strips would make per point.
void strokeBaseline(benchmark::State& state)
{
    if (skipIfWrong(state))
        return;
    Scene& s = scene();
    QBTexturedRect copy(s.painter->texture());
    auto scratch = QBCachedTexture::createAndAllocate(s.painter->texture()->size(), s.painter->texture()->precision());
    QBTextureDrawer drawer(scratch);
    runWarm(state, [&] {
        drawer.beginDraw();
        copy.drawContentInRect({0, 0, kContent.width, kContent.height}, kContent);
        drawer.endDraw();
        glFinish();
    });
}

}  // namespace

QB_BENCHMARK_PAIR(BM_PaintSegmentPreview, 0.1, segmentProject, segmentBaseline);
QB_BENCHMARK_PAIR(BM_PaintStroke200, 2, strokeProject, strokeBaseline);
QB_BENCHMARK_PAIR(BM_PaintStroke200ThroughScratch, 0, strokeThroughScratch, strokeBaseline);
