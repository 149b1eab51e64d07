// Storing and loading a whole editing session: the state (imported bytes,
// original and working pictures) and two histories of five pictures each, as
// the editor keeps them when the application leaves. The textures already
// hold their compressed form then (the background mechanism made it), so a
// store writes bytes and a load reads them back; the baselines write and read
// the same bytes with plain stdio.
#include "bench/QBBenchmark.h"
#include "bench/QBRawGL.h"

#include "common/QBKit/image/QBCompressedImage.h"
#include "common/QBKit/texture/QBCachedTexture.h"
#include "common/QBKit/texture/QBGLTexture.h"
#include "common/QBKit/undo/QBUndoQueue.h"
#include "apps/Vellora/session/VelloraState.h"

#include <cstdio>
#include <filesystem>
#include <memory>

namespace {

struct Session {
    std::filesystem::path directory;
    std::shared_ptr<VelloraState> state;
    std::shared_ptr<QBUndoQueue> working;
    std::shared_ptr<QBUndoQueue> original;
};

Session& session()
{
    static Session* made = [] {
        auto* s = new Session;
        s->directory = std::filesystem::temp_directory_path() / "vellora-session-bench";
        std::filesystem::remove_all(s->directory);
        std::filesystem::create_directories(s->directory);
        const cv::Mat picture = QBBench::opaquePhotoLikePicture({2048, 1536});
        s->state = std::make_shared<VelloraState>();
        s->state->originalTexture = QBGLTexture::createWithMat(picture);
        s->state->workingTexture = QBCachedTexture::createWithMat(picture);
        s->state->originalImage = QBBench::jpegWithEXIF(QBBench::photoLikePicture({2048, 1536}), 92, 2);
        s->state->originalDownsampledSize = {2048, 1536};
        s->state->loaded = true;
        // As after leaving the foreground: the textures keep their compressed form.
        s->state->originalTexture->storeInDisk();
        s->state->workingTexture->storeInDisk();
        s->working = QBUndoQueue::create("benchWorking", 5, QBUndoQueueType::CachedTexture);
        s->original = QBUndoQueue::create("benchOriginal", 5, QBUndoQueueType::GLTexture);
        for (int i = 0; i < 5; ++i) {
            auto entry = QBCompressedImage::compressedImageFromMat(QBBench::opaquePhotoLikePicture({2048, 1536}, 100 + i),
                0.9, true);
            s->working->pushCompressedImage(entry);
            s->original->pushCompressedImage(entry);
        }
        return s;
    }();
    return *made;
}

std::vector<std::filesystem::path> storedFiles(const std::filesystem::path& directory)
{
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(directory))
        if (entry.is_regular_file())
            files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    return files;
}

void storeSession(Session& s, const std::filesystem::path& into)
{
    s.state->storeInPath(into / "state");
    s.working->storeInPath(into / "undoQueue");
    s.original->storeInPath(into / "undoQueueOriginal");
}

// The session stored once under "project", as both load rows read it.
std::filesystem::path storedSession()
{
    Session& s = session();
    const auto directory = s.directory / "project";
    std::filesystem::create_directories(directory);
    storeSession(s, directory);
    return directory;
}

void storeProject(benchmark::State& state)
{
    if (QBBench::skipWithoutGL(state))
        return;
    Session& s = session();
    const auto into = s.directory / "project";
    std::filesystem::create_directories(into);
    QBBench::runWarm(state, [&] { storeSession(s, into); });
}

void storeBaseline(benchmark::State& state)
{
    if (QBBench::skipWithoutGL(state))
        return;
    Session& s = session();
    const auto source = storedSession();
    std::vector<std::vector<char>> contents;
    const auto files = storedFiles(source);
    for (const auto& file : files) {
        std::vector<char> bytes(std::filesystem::file_size(file));
        FILE* in = std::fopen(file.c_str(), "rb");
        std::fread(bytes.data(), 1, bytes.size(), in);
        std::fclose(in);
        contents.push_back(std::move(bytes));
    }
    const auto into = s.directory / "baseline";
    std::filesystem::create_directories(into);
    QBBench::runWarm(state, [&] {
        for (size_t i = 0; i < files.size(); ++i) {
            FILE* out = std::fopen((into / files[i].filename()).c_str(), "wb");
            std::fwrite(contents[i].data(), 1, contents[i].size(), out);
            std::fflush(out);
            fdatasync(fileno(out));
            std::fclose(out);
        }
    });
}

void loadProject(benchmark::State& state)
{
    if (QBBench::skipWithoutGL(state))
        return;
    const auto from = storedSession();
    QBBench::runWarm(state, [&] {
        auto original = QBCompressedImage::compressedImageNamed(VelloraState::originalTextureNameForPath(from / "state"));
        auto working = QBCompressedImage::compressedImageNamed(VelloraState::workingTextureNameForPath(from / "state"));
        auto workingQueue = QBUndoQueue::undoQueueNamed(from / "undoQueue");
        auto originalQueue = QBUndoQueue::undoQueueNamed(from / "undoQueueOriginal");
        if (!original || !working || !workingQueue || !originalQueue)
            state.SkipWithError("the stored session did not load");
        benchmark::DoNotOptimize(workingQueue);
    });
}

void loadBaseline(benchmark::State& state)
{
    if (QBBench::skipWithoutGL(state))
        return;
    const auto files = storedFiles(storedSession());
    QBBench::runWarm(state, [&] {
        // Every file's bytes are kept until all are read, as a loaded session
        // keeps its pictures: reading each into the one reused buffer would
        // stay in the cache where a real load cannot.
        std::vector<std::vector<char>> contents;
        contents.reserve(files.size());
        size_t total = 0;
        for (const auto& file : files) {
            std::vector<char> bytes(std::filesystem::file_size(file));
            FILE* in = std::fopen(file.c_str(), "rb");
            total += std::fread(bytes.data(), 1, bytes.size(), in);
            std::fclose(in);
            contents.push_back(std::move(bytes));
        }
        benchmark::DoNotOptimize(total);
        benchmark::DoNotOptimize(contents);
    });
}

}  // namespace

QB_BENCHMARK_PAIR(BM_SessionStore, 1.2, storeProject, storeBaseline);
QB_BENCHMARK_PAIR(BM_SessionLoad, 1.2, loadProject, loadBaseline);
