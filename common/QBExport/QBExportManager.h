#pragma once
// The single door through which a finished picture leaves the application:
// the photo library, mail, another application, the photo-sharing
// application, "Save As…", and (once their services exist) the social
// services. The main editor owns one and is its delegate: the manager pulls
// the pictures and the metadata from it when it needs them, shows what the
// method needs through its presenter, and reports the outcome back.
//
// Main thread only. Encoding and writing run on a worker of the manager's
// own; their results come back through the main loop. One export runs at a
// time: a request while one is under way is refused (and logged).
#include "common/QBExport/QBExportMethod.h"
#include "common/QBExport/QBExportPresenter.h"
#include "common/QBKit/base/QBGeometry.h"

#include <nlohmann/json.hpp>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QBExportManager;
class QBExportWorker;
class QBPhotoLibrary;
class QBPlatformImage;

class QBExportManagerDelegate {
public:
    virtual ~QBExportManagerDelegate() = default;
    // The picture with all edits, upright; null when there is none.
    virtual std::shared_ptr<QBPlatformImage> editedImageForExportManager(QBExportManager& manager) = 0;
    // The picture before edits.
    virtual std::shared_ptr<QBPlatformImage> originalImageForExportManager(QBExportManager& manager) = 0;
    // Bracket a step that needs much memory, so that GPU memory can be freed.
    virtual void willPerformMemoryIntensiveOperation(QBExportManager& manager) = 0;
    virtual void didPerformMemoryIntensiveOperation(QBExportManager& manager) = 0;
    // The imported photograph's metadata (QBImageMetadata's dictionary), a
    // null value when it had none; nullopt when this delegate gives none.
    virtual std::optional<nlohmann::json> imageMetadataForExportManager(QBExportManager&) { return std::nullopt; }
    // The outcome of an export (reported at most once per export).
    virtual void exportManager(QBExportManager&, unsigned long exportMethod, bool success) {}
    // A screen of the manager has just appeared.
    virtual void exportManagerPresentedViewController(QBExportManager&) {}
};

class QBExportManager {
public:
    // Directory (dotted sub-path of the temporary directory) of the files
    // handed to other programs; each method writes into its own folder below.
    static constexpr const char* kExportSubPath = "QBShare.Export";
    // Pictures sent to the photo-sharing application are at least this big.
    static constexpr double kPhotoSharingMinimalDimension = 612;

    // Neither pointer is owned; both must outlive the manager.
    QBExportManager(QBExportManagerDelegate* delegate, QBExportPresenter* presenter);
    ~QBExportManager();
    QBExportManager(const QBExportManager&) = delete;
    QBExportManager& operator=(const QBExportManager&) = delete;

    QBExportManagerDelegate* delegate() const { return delegate_; }
    // Where the manager's usage events go: (category, action, label).
    using EventTracker = std::function<void(const std::string&, const std::string&, const std::string&)>;
    void setEventTracker(EventTracker tracker);
    // Where photo-library exports go (default: the app name's album in the
    // user's Pictures directory).
    void setPhotoLibrary(std::shared_ptr<QBPhotoLibrary> library);
    QBPhotoLibrary& photoLibrary();

    // Starts an export; `rect` (in the editor's view) is where an "open
    // with" menu points. Methods above 8 are refused with an error line.
    void exportWithMethod(unsigned long method, QBRect rect = {});
    bool isExportMethodAvailable(unsigned long method);
    unsigned long currentExportMethod() const { return currentExportMethod_; }
    QBRect presenterRect() const { return presenterRect_; }
    bool exportInProgress() const { return busy_; }

    // "Save As…": the chooser, then the edited picture as JPEG or PNG (by
    // the chosen name's extension; JPEG when it has neither) with metadata.
    void saveAs();
    // "Save Before and After As…": the same chooser, then the original and
    // the edited picture side by side, composed on the worker by the
    // composer the export settings name (at most their
    // beforeAfterImageMaximalDimensionSize pixels), written as saveAs writes
    // but without the photograph's metadata (the composition is no
    // photograph of the camera's). Nothing when the settings name no composer.
    void saveBeforeAfterAs();
    // Waits (main loop running) until no export work is under way; tests
    // and shutdown. Returns whether it finished in time.
    bool waitUntilIdle(int milliseconds = 30000);

    // The delegate's metadata made fit for an upright picture: "Orientation"
    // (top level and in "{TIFF}") becomes 1 where present; nothing is added.
    // Null when the delegate gives none.
    nlohmann::json imageMetadataWithPortraitOrientation();
    static nlohmann::json portraitMetadata(nlohmann::json metadata);
    // The photo library refuses the "11" entry of Apple maker notes (a
    // per-capture identifier that must not be copied onto a new picture).
    static nlohmann::json metadataForPhotoLibrary(nlohmann::json metadata);
    // The size a picture is sent to the photo-sharing application at: its
    // smaller side raised to 612 when below, else unchanged.
    static QBSize photoSharingSize(QBSize size);

    // The folder of one method's exported files (created on demand).
    static std::optional<std::filesystem::path> exportDirectoryForMethod(unsigned long method);
    // Removes the files handed to other programs (at quit, and for one
    // method when its next export starts).
    static void removeExportedFiles();
    static void removeExportedFilesOfMethod(unsigned long method);

private:
    void messengerPressed();
    void sharerPressed(const std::string& name);
    void composeMailPressed();
    void saveToCameraRollPressed();
    void instagramPressed();
    void openInPressed();
    void exportImage(std::shared_ptr<QBPlatformImage> image, const std::string& fileName,
        const std::string& typeIdentifier, const nlohmann::json& annotation, bool useMetadata);
    // What a save-as writes, taken on the main thread once a name is chosen:
    // `make` builds the picture on the worker (null, with a reason for the
    // user in `error`, when it cannot).
    struct PictureToSave {
        std::function<std::shared_ptr<QBPlatformImage>(std::string& error)> make;
        nlohmann::json metadata;
    };
    // The chooser at `suggestedName`, then what `take` gives (nothing: no
    // file) written in the format the chosen name asks for.
    void saveWithChooser(const std::string& suggestedName, std::function<std::optional<PictureToSave>()> take);
    void sharedSuccessfully(bool success);
    void presented();
    void presentExportFailedAlert();
    void finish();
    void track(const char* category, const char* action, const std::string& label = {});
    // Runs `work` on the worker, then `done` with its result on the main
    // thread unless the manager is gone by then.
    template <typename Result>
    void runInBackground(std::function<Result()> work, std::function<void(Result)> done);

    QBExportManagerDelegate* delegate_;
    QBExportPresenter* presenter_;
    std::shared_ptr<QBPhotoLibrary> photoLibrary_;
    EventTracker tracker_;
    unsigned long currentExportMethod_ = 0;
    QBRect presenterRect_ {};
    bool busy_ = false;
    bool reported_ = false;
    std::shared_ptr<bool> alive_;
    std::unique_ptr<QBExportWorker> worker_;  // last: joined first
};
