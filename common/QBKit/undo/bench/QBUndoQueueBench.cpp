// Pushing a texture into the undo history: every accepted edit does it with
// the 2048x1536 working picture. And what the history's entries cost against
// the JPEG entries it had before they became lossless.
//
// BM_UndoPushTextureCaller_2048x1536: what the caller (the main thread) is
//   busy with during pushTexture: the read-back, handing the pixels to the
//   worker and the history's bookkeeping.
//   baseline: glReadPixels of the same texture through a framebuffer into a
//   new buffer (the pixels must outlive the call, so the buffer is new each
//   time), nothing else.
// BM_UndoPushTexture_2048x1536: the whole push until its completion runs:
//   read-back, compression on the worker, the entry appended.
//   baseline: the same read-back followed by plain cv::imencode of a PNG with
//   the history's settings (level 1, run-length strategy) on the calling
//   thread: the same stream, byte for byte.
// BM_UndoHistoryOfFive_12MP (informational): five pushes of 12-megapixel
//   edits (4000x3000, each blurring one more region of the last) until the
//   last completion. baseline: the same into a history of JPEG entries at
//   0.95, as the history was before. Counters: history_MB, the memory the
//   five entries take; max_diff and psnr_dB, how far a picture after an
//   undo and a redo is from the one pushed.
// BM_UndoRedoStep_12MP (informational): one undo and one redo in that
//   history (the pictures decoded on the calling thread, as the editor's main
//   thread does). baseline: the same in the JPEG history.
//
// Registered in bench/CMakeLists.txt as undo_queue_bench.
#include "bench/QBBenchmark.h"

#include "common/QBKit/image/QBCompressedImage.h"
#include "common/QBKit/image/QBImage.h"
#include "common/QBKit/texture/QBGLTexture.h"
#include "common/QBKit/undo/QBUndoQueue.h"
#include "bench/QBRawGL.h"

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <future>
#include <memory>
#include <string>
#include <vector>

namespace {

const cv::Size kPictureSize(2048, 1536);
const cv::Size kPhotoSize(4000, 3000);
constexpr unsigned long kHistoryDepth = 5;
// The history's PNG settings.
const std::vector<int> kPNGParameters = {
    cv::IMWRITE_PNG_COMPRESSION, 1, cv::IMWRITE_PNG_STRATEGY, cv::IMWRITE_PNG_STRATEGY_RLE};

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

bool rawCompress(const cv::Mat& pixels, QBCompressedImage::Bytes* copy)
{
    cv::Mat bgr;
    cv::cvtColor(pixels, bgr, cv::COLOR_RGBA2BGR);
    std::vector<uchar> stream;
    const bool ok = cv::imencode(".png", bgr, stream, kPNGParameters);
    benchmark::DoNotOptimize(stream.data());
    if (ok && copy)
        copy->assign(stream.begin(), stream.end());
    return ok;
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
    QBCompressedImage::Bytes rawStream;
    if (!rawCompress(raw, &rawStream))
        return "raw compression failed";

    auto history = makeHistory();
    if (!startPush(*history).get())
        return "the push failed";
    const auto entry = history->peekCurrent();
    if (!entry || entry->codec != QBCompressedImageCodec::PNG || !entry->data || *entry->data != rawStream
        || entry->alpha)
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
    for (auto _ : state) {
        const cv::Mat pixels = readBack.read();
        rawCompress(pixels, nullptr);
    }
    QBBench::pixelsProcessed(state, kPictureSize);
}

// ---- Five 12-megapixel entries: lossless against the JPEG entries of before ----

// The five pictures of an editing session: each blurs one more region of the
// last, as brush edits do.
const std::vector<std::shared_ptr<const QBImage>>& photoEdits()
{
    static const auto edits = [] {
        cv::Mat picture;
        cv::cvtColor(QBBench::photoLikePicture(kPhotoSize), picture, cv::COLOR_RGB2RGBA);
        std::vector<std::shared_ptr<const QBImage>> made;
        for (int i = 0; i < int(kHistoryDepth); ++i) {
            picture = picture.clone();
            cv::Mat region = picture(cv::Rect(300 + i * 600, 400 + i * 300, 900, 700));
            cv::GaussianBlur(region, region, cv::Size(9, 9), 3.0);
            made.push_back(QBImage::createWithMat(picture));
        }
        return made;
    }();
    return edits;
}

std::shared_ptr<QBUndoQueue> makePhotoHistory(bool lossless)
{
    auto history = QBUndoQueue::create(lossless ? "bench.lossless" : "bench.jpeg", kHistoryDepth,
        QBUndoQueueType::GLTexture);
    history->setLossless(lossless);
    return history;
}

// Pushes every edit and waits for the last completion; false when any failed.
bool pushEdits(QBUndoQueue& history)
{
    std::vector<std::future<bool>> pushed;
    for (const auto& edit : photoEdits()) {
        auto done = std::make_shared<std::promise<bool>>();
        pushed.push_back(done->get_future());
        history.pushImage(edit, true, [done](bool success) { done->set_value(success); });
    }
    bool ok = true;
    for (auto& push : pushed)
        ok = push.get() && ok;
    return ok;
}

struct HistoryCost {
    double megabytes = 0;
    double maxDiff = 0;
    double psnr = 0;
};

double megabytesOf(const QBCompressedImage& entry)
{
    return double(entry.data->size() + (entry.alpha ? entry.alpha->size() : 0)) / 1e6;
}

// What a full history holds, and how the current picture comes back after
// an undo and a redo.
HistoryCost measure(bool lossless)
{
    auto history = makePhotoHistory(lossless);
    HistoryCost cost;
    if (!pushEdits(*history))
        return cost;
    // Every entry, from the top down.
    for (;;) {
        if (const auto entry = history->peekCurrent())
            cost.megabytes += megabytesOf(*entry);
        if (!history->canUndo())
            break;
        history->undoToImage();
    }
    while (history->canRedo())
        history->redoToImage();
    history->undoToImage();
    if (const auto back = history->redoToImage()) {
        const cv::Mat& pushed = photoEdits().back()->image;
        cost.maxDiff = cv::norm(back->image, pushed, cv::NORM_INF);
        cost.psnr = std::min(cv::PSNR(back->image, pushed), 99.0);
    }
    return cost;
}

void reportCost(benchmark::State& state, const HistoryCost& cost)
{
    state.counters["history_MB"] = cost.megabytes;
    state.counters["max_diff"] = cost.maxDiff;
    state.counters["psnr_dB"] = cost.psnr;
}

void historyOfFive(benchmark::State& state, bool lossless)
{
    static const HistoryCost costs[2] = {measure(false), measure(true)};
    if (costs[lossless].megabytes <= 0) {
        state.SkipWithError("a push failed");
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        auto history = makePhotoHistory(lossless);
        state.ResumeTiming();
        pushEdits(*history);
        state.PauseTiming();
        history.reset();
        state.ResumeTiming();
    }
    reportCost(state, costs[lossless]);
    QBBench::pixelsProcessed(state, kPhotoSize);
}

void historyOfFiveProject(benchmark::State& state) { historyOfFive(state, true); }
void historyOfFiveBaseline(benchmark::State& state) { historyOfFive(state, false); }

void undoRedoStep(benchmark::State& state, bool lossless)
{
    auto history = makePhotoHistory(lossless);
    if (!pushEdits(*history)) {
        state.SkipWithError("a push failed");
        return;
    }
    QBBench::runWarm(state, [&] {
        auto undone = history->undoToImage();
        auto redone = history->redoToImage();
        benchmark::DoNotOptimize(undone.get());
        benchmark::DoNotOptimize(redone.get());
    });
    QBBench::pixelsProcessed(state, kPhotoSize);
}

void undoRedoStepProject(benchmark::State& state) { undoRedoStep(state, true); }
void undoRedoStepBaseline(benchmark::State& state) { undoRedoStep(state, false); }

}  // namespace

QB_BENCHMARK_PAIR(BM_UndoPushTextureCaller_2048x1536, 1.2, pushCallerProject, pushCallerBaseline);
QB_BENCHMARK_PAIR(BM_UndoPushTexture_2048x1536, 1.2, pushWholeProject, pushWholeBaseline);
QB_BENCHMARK_PAIR(BM_UndoHistoryOfFive_12MP, 0, historyOfFiveProject, historyOfFiveBaseline);
QB_BENCHMARK_PAIR(BM_UndoRedoStep_12MP, 0, undoRedoStepProject, undoRedoStepBaseline);
