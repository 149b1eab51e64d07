// The canvas: a 1024x768 QBView on an off-screen host showing a 2048x1536
// picture, with a tool (draw delegate) that renders the picture into the
// content texture wherever the content changed.
//
// BM_CanvasFrame: one frame at the fitted zoom (host renderNow + glFinish)
//   against the plain GL frame: clear, the same copy program drawing the
//   same textured quad into a 1024x768 framebuffer, glFinish.
// BM_CanvasPan (informational): a scripted one-finger pan at zoom 1, every
//   frame the host was asked for drawn and finished, against the same frames
//   (the same visible rectangles) drawn in plain GL. Its counters: how many
//   times the tool was asked to render content during the pan (must be 0:
//   navigation only moves the picture) and how many frames were drawn.
// BM_CanvasRerender64VsFull (informational): the frame after a change inside
//   a 64x64 content rectangle against the frame after a change of the whole
//   picture, both through the view. Its counter is the content area the tool
//   rendered per frame (must be 4096 pixels for the 64x64 change).
#include "bench/QBBenchmark.h"
#include "bench/QBRawGL.h"

#include "common/QBKit/rendering/QBTexturedRect.h"
#include "common/QBKit/texture/QBCachedTexture.h"
#include "common/QBKit/view/QBOffscreenViewHost.h"
#include "common/QBKit/view/QBView.h"

#include "common/QBKit/input/QBTouchSource.h"

#include <opencv2/core.hpp>

#include <memory>
#include <string>
#include <vector>

namespace {

using namespace QBBench;

const cv::Size kPicture(2048, 1536);
const QBSize kViewBounds {1024, 768};
constexpr float kBackgroundGrey = 0.11f;  // the canvas's own background, so that both frames match
const QBRect kSmallChange {1000, 700, 64, 64};
constexpr double kPanZoom = 1.0;

const cv::Mat& photograph()
{
    static const cv::Mat picture = opaquePhotoLikePicture(kPicture);
    return picture;
}

// What the content texture holds before the tool renders: the picture,
// darker, so that a render shows where it happened.
const cv::Mat& darkerPhotograph()
{
    static const cv::Mat picture = [] {
        cv::Mat darker = photograph() * 0.5;
        darker.reshape(1, darker.rows * darker.cols).col(3).setTo(255);
        return darker;
    }();
    return picture;
}

// The active tool, as far as the canvas sees it: renders its result (here
// the unedited picture) into the content texture, inside the asked rectangle.
class Tool : public QBViewDrawDelegate {
public:
    explicit Tool(std::shared_ptr<QBTexture> original) : source_(std::move(original)) {}
    unsigned renders = 0;
    void qbViewDrawContentInRect(QBView& view, const QBRect& rect) override
    {
        ++renders;
        source_.drawContentInRect(rect, view.contentSize());
    }

private:
    QBTexturedRect source_;
};

struct Canvas {
    QBOffscreenViewHost host {kViewBounds};
    QBView view {host};
    QBTouchSource touches {view};
    std::shared_ptr<QBCachedTexture> content = QBCachedTexture::createWithMat(photograph());
    Tool tool {QBCachedTexture::createWithMat(photograph())};

    Canvas()
    {
        host.setView(&view);
        view.setupWithContentTexture(content);
        view.drawDelegate = &tool;
        view.setNavigationMode(QBNavigationMode::Full);
        fit();
    }

    void fit()
    {
        view.navigator().engine().fitToView();
        host.renderNow();
    }

    // Draws a frame when one was asked for and waits for it, as a display
    // would before showing it. Returns whether it drew.
    bool frame()
    {
        if (!host.renderIfRequested())
            return false;
        glFinish();
        return true;
    }
};

// Made once (the view compiles programs and builds its pixel grid) and kept
// for the process, like the application itself.
Canvas& canvas()
{
    static Canvas* made = new Canvas();
    return *made;
}

// The plain frame: the picture as the canvas places it, on its background.
struct RawFrame {
    RawGL::Texture picture {photograph()};
    RawGL::Texture screen {int(kViewBounds.width), int(kViewBounds.height), nullptr};
    RawGL::Framebuffer framebuffer {screen.name()};
    RawGL::TextureProgram program;
    const RawGL::Matrix projection = RawGL::ortho(0, float(kViewBounds.width), 0, float(kViewBounds.height));

    RawFrame()
    {
        // The canvas shows the first row of texel memory at the top.
        program.setQuad(0, 0, float(kPicture.width), float(kPicture.height), 0, 1, 1, 0);
    }

    void draw(const cv::Rect2d& visible)
    {
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer.name());
        glViewport(0, 0, screen.width(), screen.height());
        glClearColor(kBackgroundGrey, kBackgroundGrey, kBackgroundGrey, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        program.draw(picture.name(),
            RawGL::contentToView(visible, cv::Size2d(kPicture), cv::Size2d(kViewBounds.width, kViewBounds.height)),
            projection);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glFinish();
    }

    // Top row first, as the host's readFrame gives it.
    cv::Mat read()
    {
        cv::Mat upright;
        cv::flip(RawGL::readFramebuffer(framebuffer.name(), screen.width(), screen.height()), upright, 0);
        return upright;
    }
};

cv::Rect2d toCV(const QBRect& rect)
{
    return {rect.x, rect.y, rect.width, rect.height};
}

std::string compareFrames(const char* what, const cv::Mat& project, const cv::Mat& baseline)
{
    // The two sides interpolate texture coordinates along different paths
    // (the view's matrices are made in double precision): a rounding step is
    // allowed, nothing more.
    const double difference = largestDifference(project, baseline);
    if (difference < 0)
        return std::string(what) + ": the frames differ in size or type";
    if (difference > 1)
        return std::string(what) + ": the frames differ by up to " + std::to_string(difference);
    return "";
}

// --- One frame -----------------------------------------------------------

const std::string& frameProblem()
{
    static const std::string problem = [] {
        Canvas& c = canvas();
        RawFrame raw;
        if (!raw.program.valid())
            return raw.program.problem();
        c.fit();
        raw.draw(toCV(c.view.visibleContentRect()));
        return compareFrames("frame", c.host.readFrame(), raw.read());
    }();
    return problem;
}

void frameProject(benchmark::State& state)
{
    if (skipWithoutGL(state) || skipIfDifferent(state, frameProblem()))
        return;
    Canvas& c = canvas();
    c.fit();
    runWarm(state, [&] {
        c.host.renderNow();
        glFinish();
    });
}

void frameBaseline(benchmark::State& state)
{
    if (skipWithoutGL(state) || skipIfDifferent(state, frameProblem()))
        return;
    RawFrame raw;
    const cv::Rect2d fitted(0, 0, kPicture.width, kPicture.height);
    runWarm(state, [&] { raw.draw(fitted); });
}

// --- A pan ---------------------------------------------------------------

struct PanRecord {
    std::vector<cv::Rect2d> frames;  // the visible rectangle of every frame drawn
    unsigned contentRenders = 0;
};

void preparePan(Canvas& c)
{
    c.fit();
    c.view.navigator().engine().setZoomScale(kPanZoom, false);
    c.frame();
    // Far apart in time from the last touch, so that nothing counts as its repetition.
    c.host.clock().skip(1.0);
}

// One finger drags the picture for 24 frames, rests for 6 and lifts; then
// frames run until the picture stops moving.
PanRecord pan(Canvas& c)
{
    PanRecord record;
    const unsigned rendersBefore = c.tool.renders;
    auto& clock = c.host.clock();
    const auto frame = [&] {
        if (c.frame())
            record.frames.push_back(toCV(c.view.visibleContentRect()));
    };
    QBInputPoint finger {600, 420};
    c.touches.touchBegin(1, finger, clock.now());
    frame();
    for (int i = 0; i < 30; ++i) {
        clock.step();
        if (i < 24)
            finger = {finger.x - 12, finger.y - 8};
        c.touches.touchUpdate(1, finger, clock.now());
        c.touches.flush();
        frame();
    }
    c.touches.touchEnd(1, finger, clock.now());
    frame();
    for (int i = 0; i < 60 && c.view.state().animationActive; ++i) {
        clock.step();
        frame();
    }
    record.contentRenders = c.tool.renders - rendersBefore;
    return record;
}

struct PanCheck {
    PanRecord record;
    std::string problem;
};

const PanCheck& panCheck()
{
    static const PanCheck check = [] {
        PanCheck result;
        Canvas& c = canvas();
        RawFrame raw;
        if (!raw.program.valid()) {
            result.problem = raw.program.problem();
            return result;
        }
        preparePan(c);
        const QBRect before = c.view.visibleContentRect();
        result.record = pan(c);
        if (result.record.frames.size() < 20 || c.view.visibleContentRect() == before) {
            result.problem = "the scripted pan did not move the picture";
            return result;
        }
        raw.draw(result.record.frames.back());
        result.problem = compareFrames("last frame of the pan", c.host.readFrame(), raw.read());
        return result;
    }();
    return check;
}

void panProject(benchmark::State& state)
{
    if (skipWithoutGL(state) || skipIfDifferent(state, panCheck().problem))
        return;
    Canvas& c = canvas();
    unsigned contentRenders = 0;
    size_t frames = 0;
    preparePan(c);
    pan(c);  // warms up, as runWarm does elsewhere
    for (auto _ : state) {
        state.PauseTiming();
        preparePan(c);
        state.ResumeTiming();
        const PanRecord record = pan(c);
        contentRenders += record.contentRenders;
        frames = record.frames.size();
    }
    // Per pan: each iteration is one pan.
    state.counters["content_renders"] = benchmark::Counter(contentRenders, benchmark::Counter::kAvgIterations);
    state.counters["content_renders_expected"] = 0;
    state.counters["frames"] = static_cast<double>(frames);
}

void panBaseline(benchmark::State& state)
{
    if (skipWithoutGL(state) || skipIfDifferent(state, panCheck().problem))
        return;
    const auto& frames = panCheck().record.frames;
    RawFrame raw;
    runWarm(state, [&] {
        for (const auto& visible : frames)
            raw.draw(visible);
    });
    state.counters["frames"] = static_cast<double>(frames.size());
}

// --- A small change against a whole one ----------------------------------

const std::string& rerenderProblem()
{
    static const std::string problem = [] {
        Canvas& c = canvas();
        c.fit();
        c.content->loadMat(darkerPhotograph());
        const double areaBefore = c.view.contentRenderedArea();
        c.view.setNeedsDisplayContentInRect(kSmallChange);
        c.frame();
        const double area = c.view.contentRenderedArea() - areaBefore;
        if (area != kSmallChange.width * kSmallChange.height)
            return "a 64x64 change rendered " + std::to_string(area) + " pixels";
        // Inside the rectangle the tool's result, outside what was there.
        cv::Mat expected = darkerPhotograph().clone();
        const cv::Rect changed(int(kSmallChange.x), int(kSmallChange.y), int(kSmallChange.width), int(kSmallChange.height));
        photograph()(changed).copyTo(expected(changed));
        const double difference = largestDifference(c.content->matrix(), expected);
        if (difference != 0)
            return "a 64x64 change left content that differs from the expected by up to " + std::to_string(difference);
        c.view.setNeedsDisplayContent();
        c.frame();
        if (largestDifference(c.content->matrix(), photograph()) != 0)
            return std::string("a change of the whole picture did not render all of it");
        return std::string();
    }();
    return problem;
}

template <bool Small>
void rerender(benchmark::State& state)
{
    if (skipWithoutGL(state) || skipIfDifferent(state, rerenderProblem()))
        return;
    Canvas& c = canvas();
    c.fit();
    const auto step = [&] {
        if (Small)
            c.view.setNeedsDisplayContentInRect(kSmallChange);
        else
            c.view.setNeedsDisplayContent();
        c.host.renderNow();
        glFinish();
    };
    step();  // warms up, as runWarm does elsewhere
    const double areaBefore = c.view.contentRenderedArea();
    for (auto _ : state)
        step();
    const double perFrame = (c.view.contentRenderedArea() - areaBefore) / static_cast<double>(state.iterations());
    state.counters["rendered_area"] = perFrame;
    state.counters["rendered_area_expected"] = Small ? kSmallChange.width * kSmallChange.height
                                                     : double(kPicture.width) * kPicture.height;
}

}  // namespace

QB_BENCHMARK_PAIR(BM_CanvasFrame_1024x768, 1.2, frameProject, frameBaseline);
QB_BENCHMARK_PAIR(BM_CanvasPan_1024x768, 0, panProject, panBaseline);
QB_BENCHMARK_PAIR(BM_CanvasRerender64VsFull, 0, rerender<true>, rerender<false>);
