// Pushing a texture into the undo history: every accepted edit does it with
// the 2048x1536 working picture.
//
// BM_UndoPushTextureCaller_2048x1536: what the caller (the main thread) is
//   busy with during pushTexture: the read-back, handing the pixels to the
//   worker and the history's bookkeeping.
//   baseline: glReadPixels of the same texture through a framebuffer into a
//   new buffer (the pixels must outlive the call, so the buffer is new each
//   time), nothing else.
// BM_UndoPushTexture_2048x1536: the whole push until its completion runs:
//   read-back, compression on the worker, the entry appended.
//   baseline: the same read-back followed by tjCompress2 on the calling
//   thread with the history's settings (RGBX, quality 95, 4:4:4, accurate
//   DCT), one TurboJPEG handle for all iterations.
//
// Registered in bench/CMakeLists.txt as undo_queue_bench.
#include "bench/QBBenchmark.h"

#include "common/QBKit/image/QBCompressedImage.h"
#include "common/QBKit/texture/QBGLTexture.h"
#include "common/QBKit/undo/QBUndoQueue.h"
#include "bench/QBRawGL.h"

#include <opencv2/imgproc.hpp>
#include <turbojpeg.h>

#include <future>
#include <memory>
#include <string>

namespace {

const cv::Size kPictureSize(2048, 1536);
constexpr int kJPEGQuality = 95;  // a history's compression quality, 0.95
constexpr unsigned long kHistoryDepth = 5;

using Handle = std::unique_ptr<void, int (*)(tjhandle)>;

const cv::Mat& picture()
{
    static const cv::Mat rgba = [] {
        cv::Mat converted;
        cv::cvtColor(QBBench::photoLikePicture(kPictureSize), converted, cv::COLOR_RGB2RGBA);
        return converted;
    }();
    return rgba;
}

QBGLTexture& texture()
{
    static const auto made = QBGLTexture::createWithMat(picture());
    return *made;
}

// The plain read-back, through a framebuffer made once.
class RawReadBack {
public:
    RawReadBack()
    {
        glGenFramebuffers(1, &framebuffer_);
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture().glName(), 0);
        complete_ = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
    }
    ~RawReadBack() { glDeleteFramebuffers(1, &framebuffer_); }
    RawReadBack(const RawReadBack&) = delete;
    RawReadBack& operator=(const RawReadBack&) = delete;

    cv::Mat read()
    {
        cv::Mat pixels(kPictureSize, CV_8UC4);
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
        glReadPixels(0, 0, pixels.cols, pixels.rows, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        return pixels;
    }
    bool complete() const { return complete_; }

private:
    GLuint framebuffer_ = 0;
    bool complete_ = false;
};

bool rawCompress(tjhandle encoder, const cv::Mat& pixels, QBCompressedImage::Bytes* copy)
{
    unsigned char* out = nullptr;
    unsigned long length = 0;
    const int result = tjCompress2(encoder, pixels.data, pixels.cols, static_cast<int>(pixels.step[0]), pixels.rows,
        TJPF_RGBX, &out, &length, TJSAMP_444, kJPEGQuality, TJFLAG_ACCURATEDCT);
    if (result == 0 && copy)
        copy->assign(out, out + length);
    benchmark::DoNotOptimize(out);
    tjFree(out);
    return result == 0;
}

std::shared_ptr<QBUndoQueue> makeHistory()
{
    return QBUndoQueue::create("bench.undoQueue", kHistoryDepth, QBUndoQueueType::GLTexture);
}

// Starts a push; the future is ready once its completion ran.
std::future<bool> startPush(QBUndoQueue& history)
{
    auto done = std::make_shared<std::promise<bool>>();
    auto result = done->get_future();
    history.pushTexture(texture(), [done](bool success) { done->set_value(success); });
    return result;
}

// Checked once, outside any timing: both sides read the same pixels and make
// the same JPEG stream.
std::string checkSameWork()
{
    if (std::string error; !QBBench::headlessApplication(&error))
        return "no headless GL context: " + error;
    RawReadBack readBack;
    if (!readBack.complete())
        return "the raw read-back framebuffer is incomplete";
    const cv::Mat raw = readBack.read();
    if (cv::norm(raw, picture(), cv::NORM_INF) != 0)
        return "the raw read-back differs from the picture";
    Handle encoder(tjInitCompress(), tjDestroy);
    QBCompressedImage::Bytes rawStream;
    if (!rawCompress(encoder.get(), raw, &rawStream))
        return std::string("raw compression failed: ") + tjGetErrorStr2(encoder.get());

    auto history = makeHistory();
    if (!startPush(*history).get())
        return "the push failed";
    const auto entry = history->peekCurrent();
    if (!entry || !entry->data || *entry->data != rawStream || entry->alpha)
        return "the history's entry differs from the raw stream";
    return {};
}

bool skipIfDifferent(benchmark::State& state)
{
    static const std::string problem = checkSameWork();
    return QBBench::skipIfDifferent(state, problem);
}

void pushCallerProject(benchmark::State& state)
{
    if (skipIfDifferent(state))
        return;
    auto history = makeHistory();
    for (auto _ : state) {
        auto done = startPush(*history);
        state.PauseTiming();
        done.get();
        state.ResumeTiming();
    }
    QBBench::pixelsProcessed(state, kPictureSize);
}

void pushCallerBaseline(benchmark::State& state)
{
    if (skipIfDifferent(state))
        return;
    RawReadBack readBack;
    for (auto _ : state) {
        cv::Mat pixels = readBack.read();
        benchmark::DoNotOptimize(pixels.data);
    }
    QBBench::pixelsProcessed(state, kPictureSize);
}

void pushWholeProject(benchmark::State& state)
{
    if (skipIfDifferent(state))
        return;
    auto history = makeHistory();
    for (auto _ : state)
        startPush(*history).get();
    QBBench::pixelsProcessed(state, kPictureSize);
}

void pushWholeBaseline(benchmark::State& state)
{
    if (skipIfDifferent(state))
        return;
    RawReadBack readBack;
    Handle encoder(tjInitCompress(), tjDestroy);
    for (auto _ : state) {
        const cv::Mat pixels = readBack.read();
        rawCompress(encoder.get(), pixels, nullptr);
    }
    QBBench::pixelsProcessed(state, kPictureSize);
}

}  // namespace

QB_BENCHMARK_PAIR(BM_UndoPushTextureCaller_2048x1536, 1.2, pushCallerProject, pushCallerBaseline);
QB_BENCHMARK_PAIR(BM_UndoPushTexture_2048x1536, 1.2, pushWholeProject, pushWholeBaseline);
