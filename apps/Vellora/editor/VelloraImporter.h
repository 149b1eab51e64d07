#pragma once
// Bringing a photograph in for editing, up to the picture the editor puts
// into the session: the device's pixel budget and the questions it asks of a
// photo-library pick, reading a file and its header on a worker, decoding it
// there at the size the answers chose, and fitting the picture to the size it
// is edited at.
//
// A file is measured by its header before its pixels are decoded, so an
// oversized photograph is asked about (or refused) before the costly decode.
// One question at a time: a file arriving while one is open is ignored.
//
// Imports in progress. Every entry point below begins an import. Its
// callback ends it with finishImport() once it has handed the photograph on
// (it may do so later); where the callback is never called (a cancelled
// question, an unreadable file) the importer ends it itself. The editor's
// own steps (the fade, the fit, the session) hold imports of their own with
// beginImport() / finishImport(); inProgress() counts them all.
//
// Main thread only; decoding and fitting run on the importer's own worker,
// and results come back through the main loop. Destroying the importer
// finishes the jobs already handed in and drops their results.
#include "common/QBKit/base/QBGeometry.h"
#include "apps/Vellora/editor/VelloraEditorChrome.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QBImage;
class QBPhotoLibrary;
class QBPlatformImage;
class VelloraImportWorker;
struct VelloraPhotoFile;

// The pixel counts that decide the size a photograph is edited at.
struct VelloraPixelBudget {
    double downsampledImageSizeInPixels = 0;  // the normal working budget
    double maxSafeImageSizeInPixels = 0;      // the recommended maximum
    double maxPossibleImageSizeInPixels = 0;  // the absolute maximum
    // The current device's values (QBDevice).
    static VelloraPixelBudget fromDevice();
};

// A photograph taken with the camera.
struct VelloraCapturedPhoto {
    std::shared_ptr<QBPlatformImage> image;  // decoded; may be null when only bytes are given
    std::vector<unsigned char> bytes;        // the encoded file (empty: encoded from the image)
    nlohmann::json metadata;                 // EXIF-style keys, or null
    // A new photograph, in no photo library yet: the editor keeps it in the
    // photo library, with its metadata, before it is edited.
    bool keepInPhotoLibrary = false;
    // Where it was kept (set by the importer; nothing when it was not saved).
    std::optional<std::filesystem::path> savedPath;
};

// A photograph read from a file and decoded, with the size chosen for it
// (NaN by NaN: its own).
struct VelloraDecodedPhoto {
    std::shared_ptr<VelloraPhotoFile> file;  // its path, bytes and metadata
    std::shared_ptr<QBPlatformImage> image;
    QBSize resizeTo;
};

class VelloraImporter {
public:
    // A photograph of fewer pixels counts as small (0.5 megapixels).
    static constexpr uint64_t kSmallImagePixelCount = 524288;
    // The JPEG quality a camera photograph is kept at in the photo library.
    static constexpr double kCapturedPhotoQuality = 0.95;

    // `presentAlert` shows the questions about a pick's size and why a
    // photograph cannot be opened.
    explicit VelloraImporter(std::function<void(const VelloraAlert&)> presentAlert);
    ~VelloraImporter();
    VelloraImporter(const VelloraImporter&) = delete;
    VelloraImporter& operator=(const VelloraImporter&) = delete;

    // ---- The pixel budget ----
    // Fits (width, height) to a pixel count, keeping the aspect ratio.
    static QBSize imageMaximalSizeForSize(QBSize size, double maxPixelCount);
    // Unset: the device's.
    void setPixelBudget(std::optional<VelloraPixelBudget> budget) { pixelBudgetOverride_ = budget; }
    VelloraPixelBudget pixelBudget() const;
    // The size a decoded picture of `pictureSize` is edited at when asked for
    // at `resizeTo` (NaN by NaN: its own): a picture between the working
    // budget and the recommended maximum comes down to the working budget,
    // and none passes the absolute maximum, whichever way it came in.
    QBSize editingSize(QBSize pictureSize, QBSize resizeTo) const;

    // ---- Entry points ----
    // A file picked or handed over: its header is read, the pick questions
    // asked with its size, then it is decoded at the size the answers chose.
    // Ignored (logged) while a question is open.
    void importFile(const std::filesystem::path& path, std::function<void(VelloraDecodedPhoto)> decoded);
    // A decoded photo-library pick of `size`: the pick questions, then
    // `accepted` with the size chosen. Ignored while a question is open.
    void importPick(QBSize size, std::function<void(QBSize resizeTo)> accepted);
    // A file of the application's own (a demo photo): read and decoded at its
    // own size, no questions asked.
    void importOwnFile(const std::filesystem::path& path, std::function<void(VelloraDecodedPhoto)> decoded);
    // A camera photograph: decoded from its bytes, or its bytes encoded from
    // its picture. `done` always runs: with no picture (and the reason, when
    // there is one) where the camera gave none that decodes.
    // A photograph to keep goes into `library` (named "<baseName> <date>.jpg")
    // with its metadata, and the saved file's bytes become its bytes; when it
    // cannot be saved ("Failed saving image: %s" is logged) its bytes are the
    // picture as JPEG at quality 1.0 and savedPath stays empty.
    void importCapture(VelloraCapturedPhoto photo, std::function<void(VelloraCapturedPhoto, std::string error)> done,
        std::shared_ptr<QBPhotoLibrary> library = nullptr, std::string baseName = {});

    // Fits the picture to `size` (CPU work, on the worker); `fitted` gets it,
    // or null when it could not be prepared. Begins no import of its own.
    void fit(std::shared_ptr<QBPlatformImage> image, QBSize size, std::function<void(std::shared_ptr<QBImage>)> fitted);

    // ---- Imports in progress ----
    bool inProgress() const { return pending_ > 0; }
    bool questionOpen() const { return questionOpen_; }
    void beginImport() { ++pending_; }
    void finishImport();

    // Tells the user why a photograph cannot be opened.
    void showCannotOpen(const std::string& reason);

private:
    // Saves a captured photograph into the library (worker; see importCapture).
    static void keepInPhotoLibrary(VelloraCapturedPhoto& photo, const QBPhotoLibrary& library, const std::string& baseName);
    // The pick rules: the small- and large-image questions, then `load` with
    // the size to fit to (NaN: the picture's own); a cancel ends the import.
    void checkPick(QBSize size, std::function<void(QBSize resizeTo)> load);
    void decode(std::shared_ptr<VelloraPhotoFile> file, QBSize resizeTo, std::function<void(VelloraDecodedPhoto)> decoded);
    // Runs `work` on the main thread later, unless the importer is gone by then.
    void later(std::function<void()> work);

    std::function<void(const VelloraAlert&)> presentAlert_;
    std::optional<VelloraPixelBudget> pixelBudgetOverride_;
    int pending_ = 0;
    bool questionOpen_ = false;
    std::shared_ptr<bool> alive_;
    // Last: destroyed first, so no job runs into a half-destroyed importer.
    std::unique_ptr<VelloraImportWorker> worker_;
};
