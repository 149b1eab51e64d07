// Saving an edited picture to the photo library.
//
// project:  QBExportManager, method 6: the working texture read back
//           (QBTexture::uiImage), JPEG at the export quality with the
//           photograph's metadata written in (QBImageMetadata::embed), and
//           the atomic, never-replacing write of QBPhotoLibrary, with its
//           worker and the hops through the main loop.
// baseline: glReadPixels + tjCompress2 at the same quality (4:4:4, accurate
//           DCT, as the project encodes) + a plain fopen/fwrite/fclose of the
//           same bytes into the same folder.
//
// Each side makes its own texture, folder and settings; the files written
// are removed outside the timings.
#include "bench/QBBenchmark.h"
#include "bench/QBRawGL.h"

#include "common/QBExport/QBExportManager.h"
#include "common/QBExport/QBExportSettings.h"
#include "common/QBExport/QBPhotoLibrary.h"
#include "common/QBExport/testing/QBRecordingExportPresenter.h"
#include "common/QBKit/texture/QBCachedTexture.h"
#include "platform/image/QBImageMetadata.h"
#include "platform/image/QBPlatformImage.h"

#include <turbojpeg.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace {

using namespace QBBench;

const cv::Size kPicture(2048, 1536);
constexpr double kQuality = 0.92;

// A folder of the benchmark's own, removed with the object.
class ScratchFolder {
public:
    ScratchFolder()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "vellora-export-bench-XXXXXX").string();
        path_ = mkdtemp(pattern.data()) ? std::filesystem::path(pattern) : std::filesystem::path();
    }
    ~ScratchFolder()
    {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    const std::filesystem::path& path() const { return path_; }
    // Removes what an iteration wrote.
    void empty(const std::filesystem::path& folder) const
    {
        std::error_code ignored;
        for (const auto& entry : std::filesystem::directory_iterator(folder, ignored))
            std::filesystem::remove(entry.path(), ignored);
    }

private:
    std::filesystem::path path_;
};

// The settings the application ships: the export quality above.
void loadBenchmarkSettings(const ScratchFolder& folder)
{
    const auto resources = folder.path() / "resources";
    std::filesystem::create_directories(resources);
    std::ofstream(resources / "QBExportSettings.plist") << R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict>
  <key>Common</key><dict><key>AppName</key><string>Vellora</string></dict>
  <key>Images</key><dict><key>CompressionQuality</key><real>0.92</real></dict>
</dict></plist>)";
    setenv("VELLORA_RESOURCE_DIR", resources.c_str(), 1);
    QBExportSettings::currentSettings()->loadSettings();
    unsetenv("VELLORA_RESOURCE_DIR");
}

// A photograph's metadata as the session keeps it: a camera's EXIF.
nlohmann::json cameraMetadata()
{
    const auto jpeg = jpegWithEXIF(photoLikePicture({256, 192}), 90, TJSAMP_444);
    auto metadata = QBImageMetadata::read(jpeg.data(), jpeg.size());
    if (!metadata.is_object())
        metadata = nlohmann::json::object();
    metadata["{TIFF}"]["Make"] = "Benchmark Camera";
    metadata["{TIFF}"]["Model"] = "BC-1";
    metadata["{TIFF}"]["Orientation"] = 6;
    metadata["Orientation"] = 6;
    return metadata;
}

struct TextureDelegate : QBExportManagerDelegate {
    std::shared_ptr<QBTexture> working;
    nlohmann::json metadata;
    std::shared_ptr<QBPlatformImage> editedImageForExportManager(QBExportManager&) override
    {
        return working->uiImage();
    }
    std::shared_ptr<QBPlatformImage> originalImageForExportManager(QBExportManager& manager) override
    {
        return editedImageForExportManager(manager);
    }
    void willPerformMemoryIntensiveOperation(QBExportManager&) override {}
    void didPerformMemoryIntensiveOperation(QBExportManager&) override {}
    std::optional<nlohmann::json> imageMetadataForExportManager(QBExportManager&) override { return metadata; }
};

void saveToLibraryProject(benchmark::State& state)
{
    if (skipWithoutGL(state))
        return;
    ScratchFolder folder;
    loadBenchmarkSettings(folder);
    const auto album = folder.path() / "Pictures" / "Vellora";
    TextureDelegate delegate;
    delegate.working = QBCachedTexture::createWithMat(opaquePhotoLikePicture(kPicture, 3));
    delegate.metadata = cameraMetadata();
    QBRecordingExportPresenter presenter;
    QBExportManager manager(&delegate, &presenter);
    manager.setPhotoLibrary(std::make_shared<QBPhotoLibrary>(album));
    const auto save = [&] {
        manager.exportWithMethod(QBExportMethodCameraRoll);
        manager.waitUntilIdle();
    };
    save();
    if (!presenter.alerts.empty()) {
        state.SkipWithError((presenter.alerts[0].title + ": " + presenter.alerts[0].message).c_str());
        return;
    }
    folder.empty(album);
    for (auto _ : state) {
        save();
        state.PauseTiming();
        folder.empty(album);
        state.ResumeTiming();
    }
    pixelsProcessed(state, kPicture);
}

void saveToLibraryBaseline(benchmark::State& state)
{
    if (skipWithoutGL(state))
        return;
    ScratchFolder folder;
    const auto album = folder.path() / "Pictures" / "Vellora";
    std::filesystem::create_directories(album);
    RawGL::Texture texture(opaquePhotoLikePicture(kPicture, 3));
    RawGL::Framebuffer framebuffer(texture.name());
    tjhandle encoder = tjInitCompress();
    const auto save = [&] {
        const cv::Mat pixels = RawGL::readFramebuffer(framebuffer.name(), kPicture.width, kPicture.height);
        unsigned char* jpeg = nullptr;
        unsigned long length = 0;
        tjCompress2(encoder, pixels.data, pixels.cols, static_cast<int>(pixels.step[0]), pixels.rows, TJPF_RGBX,
            &jpeg, &length, TJSAMP_444, static_cast<int>(kQuality * 100), TJFLAG_ACCURATEDCT | TJFLAG_BOTTOMUP);
        if (FILE* file = std::fopen((album / "picture.jpg").c_str(), "wb")) {
            std::fwrite(jpeg, 1, length, file);
            std::fclose(file);
        }
        tjFree(jpeg);
    };
    save();
    for (auto _ : state) {
        save();
        state.PauseTiming();
        folder.empty(album);
        state.ResumeTiming();
    }
    tjDestroy(encoder);
    pixelsProcessed(state, kPicture);
}

}  // namespace

QB_BENCHMARK_PAIR(BM_ExportSaveToPhotoLibrary, 1.2, saveToLibraryProject, saveToLibraryBaseline);
