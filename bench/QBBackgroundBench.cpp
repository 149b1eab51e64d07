// The background mechanism: the application leaves the foreground while an
// editing session holds five textures (original, working and content
// pictures of 2048x1536, two smoothed pictures of 1024x768, all bytes) and
// comes back. A registered QBAppScreen names them, as the editor does.
//
// BM_BackgroundLeave: the time the main thread spends in
//   applicationDidEnterBackground (the read-back of every texture) against a
//   plain read-back of the same textures through framebuffers made for them.
// BM_BackgroundStore: from applicationDidEnterBackground until
//   waitForBackgroundWork returns (read-back, then a worker compresses every
//   texture) against plain read-back + tjCompress2 of the same pixels
//   (quality 100, 4:4:4, accurate DCT, as storeInDisk does), one after the
//   other like the worker.
// BM_BackgroundReturn: applicationWillEnterForeground until
//   waitUntilInForeground returns (the project decompresses on one worker per
//   core, then makes and fills the textures on the main thread) against plain
//   tjDecompress2 + glTexImage2D into new textures of the same streams on one
//   thread: the plain way, which the project's use of both cores is meant to
//   beat.
// BM_BackgroundReturnTwoThreads (informational): the same return against a
//   plain decompression on two threads, to see what the project's own
//   parallel return costs over parallel plain code.
//
// The parts of a leave-and-return cycle a row does not time run with the
// timers paused, on both sides: every iteration starts and ends in the
// foreground with the session's pictures in textures made by the last
// return.
#include "bench/QBBenchmark.h"
#include "bench/QBRawGL.h"

#include "common/QBKit/app/QBHeadlessApplication.h"
#include "common/QBKit/image/QBCompressedImage.h"
#include "common/QBKit/texture/QBCachedTexture.h"

#include <opencv2/imgproc.hpp>
#include <turbojpeg.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace QBBench;
using Bytes = QBCompressedImage::Bytes;
using Handle = std::unique_ptr<void, int (*)(tjhandle)>;

const cv::Size kPicture(2048, 1536);
const cv::Size kSmoothed(1024, 768);
constexpr int kStoreQuality = 100;

void makeOpaque(cv::Mat& rgba)
{
    rgba.reshape(1, static_cast<int>(rgba.total())).col(3).setTo(255);
}

// The session's pictures: the photograph, a retouched copy, the shown
// content, and two smoothed copies at half size as the smoothing tools keep them.
const std::vector<cv::Mat>& sessionPictures()
{
    static const std::vector<cv::Mat> pictures = [] {
        const cv::Mat original = opaquePhotoLikePicture(kPicture);
        cv::Mat working = original * 0.92 + cv::Scalar(18, 8, 0, 0);
        makeOpaque(working);
        cv::Mat content;
        cv::flip(working, content, 1);
        std::vector<cv::Mat> result {original, working, content};
        for (const double sigma : {2.0, 5.0}) {
            cv::Mat small, smooth;
            cv::resize(sigma < 3 ? original : working, small, kSmoothed, 0, 0, cv::INTER_AREA);
            cv::GaussianBlur(small, smooth, {0, 0}, sigma);
            makeOpaque(smooth);
            result.push_back(smooth);
        }
        return result;
    }();
    return pictures;
}

int64_t sessionBytes()
{
    int64_t bytes = 0;
    for (const auto& picture : sessionPictures())
        bytes += static_cast<int64_t>(picture.total() * picture.elemSize());
    return bytes;
}

// The editor as the mechanism sees it. While `hold` is set, the background
// worker waits at its start: a return can then come before any texture is
// compressed, which leaves only the main thread's part of a leave to time.
class Editor : public QBAppScreen, public QBBackgroundTaskDelegate {
public:
    std::vector<std::shared_ptr<QBTexture>> textures;

    std::vector<std::shared_ptr<QBTexture>> cachedTextures() override { return textures; }

    void backgroundTaskDidStart() override
    {
        std::unique_lock lock(mutex_);
        released_.wait(lock, [this] { return !hold_; });
    }

    void hold()
    {
        std::lock_guard lock(mutex_);
        hold_ = true;
    }

    void release()
    {
        {
            std::lock_guard lock(mutex_);
            hold_ = false;
        }
        released_.notify_all();
    }

    // Puts the session's pictures back (a trip through JPEG changes them).
    void reload()
    {
        for (size_t i = 0; i < textures.size(); ++i)
            textures[i]->loadMat(sessionPictures()[i]);
    }

private:
    std::mutex mutex_;
    std::condition_variable released_;
    bool hold_ = false;
};

struct Session {
    QBHeadlessApplication& application;
    Editor editor;

    explicit Session(QBHeadlessApplication& app) : application(app)
    {
        for (const auto& picture : sessionPictures())
            editor.textures.push_back(QBCachedTexture::createWithMat(picture));
        application.registerQBViewController(&editor);
        application.backgroundTaskDelegate = &editor;
    }

    // Leaves without compressing anything: the worker is held at its start
    // until the return has begun, and then finds the application back.
    void leaveAndReturnAtOnce(benchmark::State* timed)
    {
        editor.hold();
        application.applicationDidEnterBackground();
        if (timed)
            timed->PauseTiming();
        application.applicationWillEnterForeground();
        editor.release();
        application.waitUntilInForeground();
        application.waitForBackgroundWork();
        if (timed)
            timed->ResumeTiming();
    }

    bool returnToForeground()
    {
        application.applicationWillEnterForeground();
        const bool back = application.waitUntilInForeground();
        glFinish();
        return back && !application.errorWhileEnteringForeground();
    }
};

// Made once, with the application, and kept for the process.
Session* session()
{
    QBHeadlessApplication* application = headlessApplication();
    if (!application)
        return nullptr;
    static Session* made = new Session(*application);
    return made;
}

// --- The plain way -------------------------------------------------------

class RawSession {
public:
    RawSession()
    {
        for (const auto& picture : sessionPictures()) {
            textures_.emplace_back(picture);
            framebuffers_.push_back(std::make_unique<RawGL::Framebuffer>(textures_.back().name()));
        }
    }

    std::vector<cv::Mat> readBack()
    {
        for (size_t i = 0; i < textures_.size(); ++i)
            if (!framebuffers_[i])
                framebuffers_[i] = std::make_unique<RawGL::Framebuffer>(textures_[i].name());
        std::vector<cv::Mat> texels;
        for (size_t i = 0; i < textures_.size(); ++i)
            texels.push_back(RawGL::readFramebuffer(framebuffers_[i]->name(), textures_[i].width(), textures_[i].height()));
        glFinish();
        return texels;
    }

    // Compresses as the background worker does, one picture after the other.
    bool compress(const std::vector<cv::Mat>& texels, std::vector<Bytes>* streams)
    {
        for (const auto& picture : texels) {
            unsigned char* out = nullptr;
            unsigned long length = 0;
            const int result = tjCompress2(encoder_.get(), picture.data, picture.cols, static_cast<int>(picture.step[0]),
                picture.rows, TJPF_RGBX, &out, &length, TJSAMP_444, kStoreQuality, TJFLAG_ACCURATEDCT);
            if (result == 0 && streams)
                streams->emplace_back(out, out + length);
            benchmark::DoNotOptimize(out);
            tjFree(out);
            if (result != 0)
                return false;
        }
        return true;
    }

    static bool decompress(tjhandle decoder, const Bytes& stream, cv::Mat& texels)
    {
        int width = 0, height = 0, subsampling = 0, colorspace = 0;
        const auto length = static_cast<unsigned long>(stream.size());
        if (tjDecompressHeader3(decoder, stream.data(), length, &width, &height, &subsampling, &colorspace) != 0)
            return false;
        // A new matrix per picture, as a decompression returns one.
        texels.create(height, width, CV_8UC4);
        return tjDecompress2(decoder, stream.data(), length, texels.data, width, static_cast<int>(texels.step[0]), height,
                   TJPF_RGBA, 0)
            == 0;
    }

    // Decompresses on `threads` threads, then uploads on this one. The
    // textures were given up on leaving, so each is made anew with its
    // texels, as the project's return must (the old ones go first, which
    // costs next to nothing).
    bool restore(const std::vector<Bytes>& streams, unsigned threads)
    {
        std::vector<cv::Mat> texels(streams.size());
        std::atomic<bool> ok {true};
        if (threads <= 1) {
            for (size_t i = 0; i < streams.size(); ++i)
                ok = ok && decompress(decoder_.get(), streams[i], texels[i]);
        } else {
            std::atomic<size_t> next {0};
            std::vector<std::thread> workers;
            for (unsigned t = 0; t < threads; ++t)
                workers.emplace_back([&] {
                    Handle decoder(tjInitDecompress(), tjDestroy);
                    for (size_t i = next++; i < streams.size(); i = next++)
                        if (!decompress(decoder.get(), streams[i], texels[i]))
                            ok = false;
                });
            for (auto& worker : workers)
                worker.join();
        }
        if (!ok)
            return false;
        remake(texels);
        glFinish();
        return true;
    }

    // Gives the textures up and makes them anew with `texels`, as a leave
    // and a return do. A texture's storage is then new to the driver, which
    // makes the next read-back of it slower on this machine than one of a
    // texture that has been there for long: a baseline reads textures in the
    // state the project finds them in.
    void remake(const std::vector<cv::Mat>& texels)
    {
        for (size_t i = 0; i < texels.size(); ++i) {
            // A framebuffer would keep the old texture alive.
            framebuffers_[i].reset();
            textures_[i] = RawGL::Texture();
            textures_[i] = RawGL::Texture(texels[i]);
        }
    }

private:
    std::vector<RawGL::Texture> textures_;
    std::vector<std::unique_ptr<RawGL::Framebuffer>> framebuffers_;  // made again after a restore
    Handle encoder_ {tjInitCompress(), tjDestroy};
    Handle decoder_ {tjInitDecompress(), tjDestroy};
};

// --- Both sides do the same work -----------------------------------------

struct Checked {
    std::vector<Bytes> streams;  // what both sides compress the session into
    std::string problem;
};

std::string compareAll(const char* what, const std::vector<cv::Mat>& project, const std::vector<cv::Mat>& baseline)
{
    if (project.size() != baseline.size())
        return std::string(what) + ": different numbers of textures";
    for (size_t i = 0; i < project.size(); ++i) {
        const double difference = largestDifference(project[i], baseline[i]);
        if (difference != 0)
            return std::string(what) + ": texture " + std::to_string(i) + " differs ("
                + (difference < 0 ? std::string("size or type") : "by up to " + std::to_string(difference)) + ")";
    }
    return "";
}

std::vector<cv::Mat> matricesOf(const std::vector<std::shared_ptr<QBTexture>>& textures)
{
    std::vector<cv::Mat> result;
    for (const auto& texture : textures)
        result.push_back(texture->matrix());
    return result;
}

Checked check()
{
    Checked checked;
    Session* s = session();
    if (!s) {
        checked.problem = "no GL context";
        return checked;
    }
    auto& textures = s->editor.textures;
    RawSession raw;
    const std::vector<cv::Mat> rawTexels = raw.readBack();
    if (!raw.compress(rawTexels, &checked.streams)) {
        checked.problem = "the baseline's compression failed";
        return checked;
    }

    // A leave with an immediate return reads back and uploads the same texels.
    s->leaveAndReturnAtOnce(nullptr);
    if (checked.problem = compareAll("texels after an immediate return", matricesOf(textures), sessionPictures());
        !checked.problem.empty())
        return checked;

    // A whole leave: the texels read back, the streams compressed, and the
    // texels after the return, each the same as the plain way's.
    s->editor.hold();
    s->application.applicationDidEnterBackground();
    std::vector<cv::Mat> readBack;
    for (const auto& texture : textures)
        readBack.push_back(texture->cachedMatrix().clone());
    s->editor.release();
    s->application.waitForBackgroundWork();
    checked.problem = compareAll("texels read back on leaving", readBack, rawTexels);
    for (size_t i = 0; checked.problem.empty() && i < textures.size(); ++i) {
        const auto compressed = textures[i]->qbCompressedImageIfAvailable();
        if (!compressed || !compressed->data || *compressed->data != checked.streams[i])
            checked.problem = "texture " + std::to_string(i) + " was compressed into another stream than the plain one";
    }
    const bool back = s->returnToForeground();
    if (!back && checked.problem.empty())
        checked.problem = "the return to the foreground failed";
    if (checked.problem.empty()) {
        raw.restore(checked.streams, 1);
        checked.problem = compareAll("texels after the return", matricesOf(textures), raw.readBack());
    }
    s->editor.reload();
    return checked;
}

const Checked& checked()
{
    static const Checked result = check();
    return result;
}

bool skipUnlessReady(benchmark::State& state)
{
    if (skipWithoutGL(state))
        return true;
    if (checked().problem.empty())
        return false;
    state.SkipWithError(checked().problem.c_str());
    return true;
}

// --- Rows ----------------------------------------------------------------

void leaveProject(benchmark::State& state)
{
    if (skipUnlessReady(state))
        return;
    Session& s = *session();
    s.leaveAndReturnAtOnce(nullptr);  // warms up, as runWarm does elsewhere
    for (auto _ : state)
        s.leaveAndReturnAtOnce(&state);
    state.SetBytesProcessed(state.iterations() * sessionBytes());
}

void leaveBaseline(benchmark::State& state)
{
    if (skipUnlessReady(state))
        return;
    RawSession raw;
    const auto cycle = [&](bool timed) {
        const auto texels = raw.readBack();
        if (timed)
            state.PauseTiming();
        raw.remake(texels);  // the return, untimed as on the project's side
        if (timed)
            state.ResumeTiming();
    };
    cycle(false);  // warms up, as runWarm does elsewhere
    for (auto _ : state)
        cycle(true);
    state.SetBytesProcessed(state.iterations() * sessionBytes());
}

void storeProject(benchmark::State& state)
{
    if (skipUnlessReady(state))
        return;
    Session& s = *session();
    // Warms up, as runWarm does elsewhere.
    s.application.applicationDidEnterBackground();
    s.application.waitForBackgroundWork();
    s.returnToForeground();
    s.editor.reload();
    for (auto _ : state) {
        s.application.applicationDidEnterBackground();
        s.application.waitForBackgroundWork();
        state.PauseTiming();
        const bool back = s.returnToForeground();
        s.editor.reload();
        state.ResumeTiming();
        if (!back) {
            state.SkipWithError("the return to the foreground failed");
            break;
        }
    }
    state.SetBytesProcessed(state.iterations() * sessionBytes());
}

void storeBaseline(benchmark::State& state)
{
    if (skipUnlessReady(state))
        return;
    RawSession raw;
    bool failed = false;
    const auto cycle = [&](bool timed) {
        failed = failed || !raw.compress(raw.readBack(), nullptr);
        if (timed)
            state.PauseTiming();
        raw.remake(sessionPictures());  // the return, untimed as on the project's side
        if (timed)
            state.ResumeTiming();
    };
    cycle(false);  // warms up, as runWarm does elsewhere
    for (auto _ : state)
        cycle(true);
    if (failed)
        state.SkipWithError("the baseline's compression failed");
    state.SetBytesProcessed(state.iterations() * sessionBytes());
}

void returnProject(benchmark::State& state)
{
    if (skipUnlessReady(state))
        return;
    Session& s = *session();
    // Warms up, as runWarm does elsewhere.
    s.application.applicationDidEnterBackground();
    s.application.waitForBackgroundWork();
    s.returnToForeground();
    for (auto _ : state) {
        state.PauseTiming();
        s.editor.reload();
        s.application.applicationDidEnterBackground();
        s.application.waitForBackgroundWork();
        state.ResumeTiming();
        if (!s.returnToForeground()) {
            state.SkipWithError("the return to the foreground failed");
            break;
        }
    }
    state.SetBytesProcessed(state.iterations() * sessionBytes());
    state.counters["restorer_threads"] = std::max(1u, std::thread::hardware_concurrency());
}

template <unsigned Threads>
void returnBaseline(benchmark::State& state)
{
    if (skipUnlessReady(state))
        return;
    RawSession raw;
    bool failed = false;
    runWarm(state, [&] { failed = failed || !raw.restore(checked().streams, Threads); });
    if (failed)
        state.SkipWithError("the baseline's decompression failed");
    state.SetBytesProcessed(state.iterations() * sessionBytes());
    state.counters["restorer_threads"] = Threads;
}

}  // namespace

QB_BENCHMARK_PAIR(BM_BackgroundLeave, 1.3, leaveProject, leaveBaseline);
QB_BENCHMARK_PAIR(BM_BackgroundStore, 1.3, storeProject, storeBaseline);
QB_BENCHMARK_PAIR(BM_BackgroundReturn, 1.3, returnProject, returnBaseline<1>);
QB_BENCHMARK_PAIR(BM_BackgroundReturnTwoThreads, 0, returnProject, returnBaseline<2>);
