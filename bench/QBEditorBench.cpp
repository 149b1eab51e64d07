// The main editor: from a 12-megapixel JPEG to an editable picture (decode,
// fit to the working budget, the three session textures, the smoothed copies,
// the first history push started), step by step against the plain way of
// each step, and as a whole against the plain steps run one after another;
// and one undo and one redo of a 2048 x 1536 picture against plain PNG
// decoding (OpenCV) and upload of the same lossless history entries.
//
// Every run makes its own editor and session and lets them go at its end:
// with repetitions interleaved at random, an import run must not leave its
// history and pixel budget to the undo run after it, nor the reverse.
#include "bench/QBBenchmark.h"
#include "bench/QBRawGL.h"

#include "common/QBKit/app/QBHeadlessApplication.h"
#include "common/QBKit/app/QBMainThread.h"
#include "common/QBKit/image/QBCompressedImage.h"
#include "common/QBKit/image/QBImage.h"
#include "common/QBKit/texture/QBCachedTexture.h"
#include "common/QBKit/texture/QBGLTexture.h"
#include "common/QBKit/view/QBOffscreenViewHost.h"
#include "apps/Vellora/editor/VelloraPhotoFile.h"
#include "apps/Vellora/editor/VelloraViewController.h"
#include "apps/Vellora/session/VelloraState.h"
#include "apps/Vellora/usage/VelloraUsage.h"
#include "platform/image/QBPlatformImage.h"
#include "platform/storage/QBAtomicFile.h"

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <turbojpeg.h>

#include <chrono>
#include <filesystem>
#include <limits>
#include <memory>

namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
// A working budget of 5 megapixels: the 12-megapixel photograph is edited at 2581 x 1936.
const VelloraPixelBudget kBudget {5000000, 16000000, 20000000};

struct Photograph {
    std::filesystem::path path;
    std::vector<unsigned char> bytes;
    QBSize fitted;
};

const Photograph& photograph()
{
    static const Photograph* made = [] {
        auto* p = new Photograph;
        p->bytes = QBBench::jpegWithEXIF(QBBench::photoLikePicture({4000, 3000}), 92, 2);
        p->path = std::filesystem::temp_directory_path() / "vellora-editor-bench.jpg";
        QBAtomicFile::write(p->path, p->bytes);
        p->fitted = VelloraViewController::imageMaximalSizeForSize({4000, 3000}, kBudget.downsampledImageSizeInPixels);
        return p;
    }();
    return *made;
}

// Plain TurboJPEG: the file's pixels as RGBA.
cv::Mat rawDecode(const std::vector<unsigned char>& bytes)
{
    static tjhandle handle = tjInitDecompress();
    int width = 0, height = 0, subsampling = 0, colourspace = 0;
    tjDecompressHeader3(handle, bytes.data(), bytes.size(), &width, &height, &subsampling, &colourspace);
    cv::Mat rgba(height, width, CV_8UC4);
    tjDecompress2(handle, bytes.data(), bytes.size(), rgba.data, width, 0, height, TJPF_RGBA, TJFLAG_ACCURATEDCT);
    return rgba;
}

// Plain OpenCV: a lossless history entry's pixels as RGBA.
cv::Mat rawDecodePNG(const std::vector<unsigned char>& bytes)
{
    cv::Mat rgba;
    cv::cvtColor(cv::imdecode(bytes, cv::IMREAD_UNCHANGED), rgba, cv::COLOR_BGR2RGBA);
    return rgba;
}

cv::Mat rawFit(const cv::Mat& rgba, QBSize size)
{
    cv::Mat fitted;
    cv::resize(rgba, fitted, cv::Size(int(size.width), int(size.height)), 0, 0, cv::INTER_AREA);
    return fitted;
}

// The editor on an off-screen host, with a tool that fills the picture.
class FillTool : public QBFeatureViewController {
public:
    using QBFeatureViewController::QBFeatureViewController;
};

// One run's editor and session, installed as the process's session for the
// run and let go at its end.
struct Stage {
    std::shared_ptr<VelloraState> session = std::make_shared<VelloraState>();
    QBOffscreenViewHost host {{320, 240}};
    VelloraEditorChrome chrome;
    VelloraUsage usage {[](const nlohmann::json&) {}};
    std::unique_ptr<VelloraViewController> editor;

    explicit Stage(const VelloraPixelBudget& budget)
    {
        QBGlobalState::setInstance(session);
        VelloraToolFactory factory;
        factory.registerTool(VelloraFeatureSmooth, [](QBViewHost& on) { return std::make_unique<FillTool>(on); });
        VelloraEditorReporting reporting;
        reporting.usage = &usage;
        reporting.appendCrashAssociatedObject = [](const std::string&, const std::string&) {};
        reporting.setCrashAssociatedObject = [](const std::string&, const std::string&) {};
        editor = std::make_unique<VelloraViewController>(host, chrome, std::move(factory), std::move(reporting));
        editor->setPixelBudget(budget);
        host.setView(editor->qbView());
        editor->loadViewIfNeeded();
        editor->viewWillAppear(false);
        editor->viewDidAppear(false);
    }
    ~Stage()
    {
        editor.reset();
        host.setView(nullptr);
        // Whatever the editor posted finds it gone and does nothing.
        QBMainThread::runUntil([] { return false; }, std::chrono::milliseconds(20));
        session->reset();
        session->commonBackgroundTexture.reset();
        QBGlobalState::setInstance(nullptr);
    }
    Stage(const Stage&) = delete;
    Stage& operator=(const Stage&) = delete;

    // Until the original history's base entry is compressed and both histories hold it.
    void waitForHistories()
    {
        QBMainThread::runUntil([this] {
            auto working = editor->undoQueue();
            return working->nextIndex() > 0 && working->peekCurrent() != nullptr && !editor->importInProgress();
        });
    }
};

// ---- Import, step by step ----

void decodeProject(benchmark::State& state)
{
    if (QBBench::skipWithoutGL(state))
        return;
    const auto& p = photograph();
    QBBench::runWarm(state, [&] {
        auto file = VelloraReadPhotoFile(p.path);
        auto image = VelloraDecodePhoto(file, nullptr);
        if (!image)
            state.SkipWithError("did not decode");
        benchmark::DoNotOptimize(image);
    });
}

void decodeBaseline(benchmark::State& state)
{
    const auto& p = photograph();
    QBBench::runWarm(state, [&] {
        auto bytes = QBAtomicFile::read(p.path);
        benchmark::DoNotOptimize(rawDecode(*bytes));
    });
}

void fitProject(benchmark::State& state)
{
    if (QBBench::skipWithoutGL(state))
        return;
    const auto& p = photograph();
    auto file = VelloraReadPhotoFile(p.path);
    auto image = VelloraDecodePhoto(file, nullptr);
    QBBench::runWarm(state, [&] { benchmark::DoNotOptimize(QBImage::createWithImage(*image, p.fitted, true)); });
}

void fitBaseline(benchmark::State& state)
{
    const auto& p = photograph();
    const cv::Mat decoded = rawDecode(p.bytes);
    QBBench::runWarm(state, [&] { benchmark::DoNotOptimize(rawFit(decoded, p.fitted)); });
}

std::shared_ptr<QBImage> fittedImage()
{
    static auto image = [] {
        const auto& p = photograph();
        auto file = VelloraReadPhotoFile(p.path);
        return QBImage::createWithImage(*VelloraDecodePhoto(file, nullptr), p.fitted, true);
    }();
    return image;
}

void texturesProject(benchmark::State& state)
{
    if (QBBench::skipWithoutGL(state))
        return;
    auto image = fittedImage();
    QBBench::runWarm(state, [&] {
        auto original = QBGLTexture::createWithQBImage(*image);
        auto working = QBCachedTexture::createWithQBImage(*image);
        auto content = QBGLTexture::createWithQBImage(*image);
        glFinish();
    });
}

void texturesBaseline(benchmark::State& state)
{
    if (QBBench::skipWithoutGL(state))
        return;
    auto image = fittedImage();
    QBBench::runWarm(state, [&] {
        QBBench::RawGL::Texture original(image->image), working(image->image), content(image->image);
        glFinish();
    });
}

// ---- Import, whole ----

void importProject(benchmark::State& state)
{
    if (QBBench::skipWithoutGL(state))
        return;
    Stage s(kBudget);
    const auto& p = photograph();
    const auto importOnce = [&] {
        s.editor->pickImageFromFile(p.path);
        // Editable: loaded, on screen, the first push handed to its worker.
        QBMainThread::runUntil([&] { return !s.editor->importInProgress(); });
        if (!s.session->loaded)
            state.SkipWithError("the photograph did not load");
    };
    importOnce();
    s.waitForHistories();
    for (auto _ : state) {
        importOnce();
        state.PauseTiming();
        s.waitForHistories();  // the compression runs on after the picture is editable
        state.ResumeTiming();
    }
    state.counters["edited_width"] = s.session->workingTexture->width();
    state.counters["edited_width_expected"] = p.fitted.width;
}

void importBaseline(benchmark::State& state)
{
    if (QBBench::skipWithoutGL(state))
        return;
    const auto& p = photograph();
    // A session of the run's own, not the process's.
    VelloraState session;
    QBBench::runWarm(state, [&] {
        auto bytes = QBAtomicFile::read(p.path);
        const cv::Mat fitted = rawFit(rawDecode(*bytes), p.fitted);
        QBBench::RawGL::Texture original(fitted), content(fitted);
        // The smoothed copies are the kit's own work on either side.
        auto working = QBCachedTexture::createWithMat(fitted);
        session.updateSmoothTexturesFromTexture(working);
        glFinish();
    });
}

// ---- Undo and redo ----

// The imported picture and one accepted edit: the working history at its second entry.
void prepareTwoEntries(Stage& s)
{
    const cv::Mat first = QBBench::opaquePhotoLikePicture({2048, 1536}, 7);
    auto image = std::make_shared<QBPlatformImage>(first, QBImageAlphaNoneSkipLast);
    s.editor->loadAndShowImage(image, {}, nullptr, {NaN, NaN});
    QBMainThread::runUntil([&] { return !s.editor->importInProgress(); });
    s.waitForHistories();
    s.editor->transitionToFeature(VelloraFeatureSmooth);
    auto* tool = s.editor->presentedTool();
    tool->contentTextureForQBView()->loadMat(QBBench::opaquePhotoLikePicture({2048, 1536}, 8));
    tool->setChanged(true);
    tool->forwardTouchUpInside();
    QBMainThread::runUntil([&] {
        auto working = s.editor->undoQueue();
        return !s.editor->presentedTool() && working->nextIndex() == 2 && working->peekCurrent() != nullptr;
    });
}

void undoRedoProject(benchmark::State& state)
{
    if (QBBench::skipWithoutGL(state))
        return;
    Stage s(VelloraPixelBudget {4e6, 16e6, 20e6});
    prepareTwoEntries(s);
    if (s.editor->undoQueue()->nextIndex() != 2) {
        state.SkipWithError("the edit did not reach the history");
        return;
    }
    QBBench::runWarm(state, [&] {
        s.editor->performUndoOperation(VelloraUndoOperation::Undo);
        s.editor->performUndoOperation(VelloraUndoOperation::Redo);
        glFinish();
    });
    if (s.editor->undoQueue()->nextIndex() != 2)
        state.SkipWithError("undo and redo did not return to the edit");
}

void undoRedoBaseline(benchmark::State& state)
{
    if (QBBench::skipWithoutGL(state))
        return;
    const auto first = QBCompressedImage::losslessImageFromMat(QBBench::opaquePhotoLikePicture({2048, 1536}, 7), true);
    const auto second = QBCompressedImage::losslessImageFromMat(QBBench::opaquePhotoLikePicture({2048, 1536}, 8), true);
    const cv::Mat blank(1536, 2048, CV_8UC4, cv::Scalar::all(0));
    QBBench::RawGL::Texture working(blank), content(blank);
    const auto step = [&](const QBCompressedImage& entry) {
        // Both sides bring the working picture and the picture the canvas shows up to date.
        const cv::Mat pixels = rawDecodePNG(*entry.data);
        for (GLuint name : {working.name(), content.name()}) {
            glBindTexture(GL_TEXTURE_2D, name);
            glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, pixels.cols, pixels.rows, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data);
        }
    };
    QBBench::runWarm(state, [&] {
        step(*first);
        step(*second);
        glFinish();
    });
}

}  // namespace

QB_BENCHMARK_PAIR(BM_EditorImportDecode, 1.3, decodeProject, decodeBaseline);
QB_BENCHMARK_PAIR(BM_EditorImportFit, 1.3, fitProject, fitBaseline);
QB_BENCHMARK_PAIR(BM_EditorImportTextures, 1.3, texturesProject, texturesBaseline);
QB_BENCHMARK_PAIR(BM_EditorImport, 1.5, importProject, importBaseline);
QB_BENCHMARK_PAIR(BM_EditorUndoRedo, 1.3, undoRedoProject, undoRedoBaseline);
