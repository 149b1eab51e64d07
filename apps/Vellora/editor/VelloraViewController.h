#pragma once
// The main editor: the application's one screen. It brings a photograph into
// the session (photo-library pick, camera, a file from another application,
// a demo photo) under the device's pixel budget, builds the session state and
// the two histories (working picture and original picture) from it, presents
// one tool at a time on its canvas's view host and turns an accepted result
// into a history entry, runs undo and redo across both histories, shows the
// original while compare is held, and keeps the session across the
// application going to the background (stored under "ActiveSession" in the
// state directory, recovered at the next start).
//
// Toolkit-free: everything visible goes through VelloraEditorChrome, the
// tools come from a VelloraToolFactory, the camera from a VelloraCameraSource.
// Main thread only (with the application's GL context current). Decoding runs
// on the importer's worker and the session is stored on the background
// worker; results come back through the main loop (QBMainThread), and GL work
// runs as safe operations.
//
// The presenter (the GTK window, or a test) calls the life cycle as for every
// QBViewController: loadViewIfNeeded(), viewWillAppear(), viewDidAppear().
//
// The editor hands three jobs to parts it owns: VelloraImporter (the pixel
// budget, reading and decoding files, fitting), VelloraHistories (the working
// and original histories with their crop marks; the Crop and Filters tools
// talk to them directly) and VelloraSessionStore (storing the active session
// in the background, recovering and discarding it). The window, the chrome
// and the tests still call the editor alone.
#include "common/QBExport/QBExportManager.h"
#include "common/QBKit/base/QBGeometry.h"
#include "common/QBKit/base/QBNotificationCenter.h"
#include "common/QBKit/tools/QBFeatureViewController.h"
#include "common/QBKit/undo/QBUndoQueue.h"
#include "apps/Vellora/editor/VelloraEditorChrome.h"
#include "apps/Vellora/editor/VelloraFeature.h"
#include "apps/Vellora/editor/VelloraHistories.h"
#include "apps/Vellora/editor/VelloraImporter.h"
#include "apps/Vellora/editor/VelloraSessionStore.h"
#include "apps/Vellora/editor/VelloraToolFactory.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QBImage;
class QBPlatformImage;
class QBTexture;
class VelloraState;
class VelloraUsage;

enum class VelloraScreenState : unsigned {
    None = 0,
    Welcome = 1,
    DemoPhotos = 2,
    Editing = 3,
    OutOfMemory = 4,
};
// The state's name ("Editing"), for logs and test messages.
std::ostream& operator<<(std::ostream& stream, VelloraScreenState state);

// Whether the machine has a camera, and how to show it. The camera hands its
// photograph to VelloraViewController::loadImageFromCameraPicker(), or tells
// cameraCaptureFailed() / cameraCancelled().
class VelloraCameraSource {
public:
    virtual ~VelloraCameraSource() = default;
    virtual bool isCameraAvailable() const = 0;
    virtual void presentCamera() = 0;
    virtual void dismissCamera() {}
};

// Where the editor's reports go; empty members use the application's shared
// reporters (VelloraUsage::sharedInstance(), AnalyticsManager::sharedInstance(),
// the analytics tracker's QBTrackScreen).
struct VelloraEditorReporting {
    VelloraUsage* usage = nullptr;
    // (value, key): a breadcrumb line appended under "Pre-Crash Events".
    std::function<void(const std::string&, const std::string&)> appendCrashAssociatedObject;
    // (value, key): an annotation such as "Loaded Image Size".
    std::function<void(const std::string&, const std::string&)> setCrashAssociatedObject;
    // The analytics tracker's screen name (a tool's class name while it is shown).
    std::function<void(const std::string&)> trackScreen;
};

class VelloraViewController : public QBBaseViewController,
                              public QBFeatureViewControllerDelegate,
                              public QBExportManagerDelegate {
public:
    static constexpr uint64_t kSmallImagePixelCount = VelloraImporter::kSmallImagePixelCount;
    static constexpr unsigned kDemoPhotoCount = 4;
    static constexpr const char* kUndoQueueName = VelloraHistories::kUndoQueueName;
    static constexpr const char* kUndoQueueOriginalName = VelloraHistories::kUndoQueueOriginalName;
    static constexpr const char* kActiveSessionDirectory = VelloraSessionStore::kActiveSessionDirectory;
    static constexpr const char* kCompareShownEvent = "main.compareShown";
    static constexpr const char* kUndoSuggestedEvent = "undoableFeature.undoSuggested";
    static constexpr const char* kShareShownEvent = "main.shareShown";

    // `host` shows the editor's canvas and every tool's; `chrome` must outlive
    // the editor (or be replaced first with setEditorChrome).
    VelloraViewController(QBViewHost& host, VelloraEditorChrome& chrome, VelloraToolFactory factory = {},
        VelloraEditorReporting reporting = {});
    ~VelloraViewController() override;

    void setEditorChrome(VelloraEditorChrome& chrome);
    VelloraEditorChrome& editorChrome() const { return *editorChrome_; }
    void setCameraSource(VelloraCameraSource* camera) { camera_ = camera; }  // not owned; null: no camera
    // Tests and tools with their own limits; unset: the device's.
    void setPixelBudget(std::optional<VelloraPixelBudget> budget) { importer_->setPixelBudget(budget); }
    VelloraPixelBudget pixelBudget() const { return importer_->pixelBudget(); }

    // ---- Session and screens ----
    // Where the active session is stored (its layout: VelloraSessionStore).
    static std::filesystem::path activeSessionPath() { return VelloraSessionStore::activeSessionPath(); }

    VelloraScreenState screenState() const { return screenState_; }
    void setScreenState(VelloraScreenState state);

    // Starts recovering a stored active session; false (and the callback with
    // false) when there is none. The callback gets whether a photograph is loaded.
    bool recoverActiveSessionWithCompletion(std::function<void(bool loaded)> completion);

    // QBAppScreen
    void didEnterBackground() override;
    void willEnterForeground(bool error) override;
    void didEnterForeground(bool error) override;
    std::vector<std::shared_ptr<QBTexture>> cachedTextures() override;

    void closeImage();
    void reloadOriginalImage();
    void resetUndoRedo() { histories_->reset(); }
    QBUndoQueue::Completion undoQueuePushCompletion() { return histories_->pushCompletion(); }

    // "Lumiq.OutOfMemory" (observed from any sender while the editor lives).
    void outOfMemory(const QBNotification& notification);
    void dismissChildViewControllersWithCompletion(std::function<void()> completion);

    // The histories, created on first read.
    std::shared_ptr<QBUndoQueue> undoQueue() { return histories_->working(); }
    std::shared_ptr<QBUndoQueue> undoQueueOriginal() { return histories_->original(); }
    bool undoQueueDisabledDueToErrors() const { return histories_->disabledDueToErrors(); }
    bool changeNotInUndo() const { return histories_->changeNotInHistory(); }
    // Whether the working entry at `index` is a crop (tests, diagnostics).
    bool historyEntryIsCrop(unsigned long index) const { return histories_->isCrop(index); }

    // ---- Import ----
    // Fits (width, height) to a pixel count, keeping the aspect ratio.
    static QBSize imageMaximalSizeForSize(QBSize size, double maxPixelCount)
    {
        return VelloraImporter::imageMaximalSizeForSize(size, maxPixelCount);
    }

    // A file picked from the Pictures browser or the file chooser (treated as
    // a photo-library pick): the size is read from the header, the small- and
    // large-image questions are asked, then the file is decoded and loaded.
    void pickImageFromFile(const std::filesystem::path& path);
    // A decoded photo-library pick (the pick checks, then the load).
    void loadImageFromImagePicker(std::shared_ptr<QBPlatformImage> image, std::vector<unsigned char> bytes,
        nlohmann::json metadata);
    // A file another application hands over: the same budget as a pick (its
    // size read from the header first); a tool on screen is left without its
    // changes. Ignored while the application is not in the foreground.
    void openExternalImage(const std::filesystem::path& path);
    // "Lumiq.OpenExternalImageNotification" with "Lumiq.OpenExternalImageURL".
    void openExternalImage(const QBNotification& notification);
    // Demo photo i (0..3).
    void imagePreviewViewDidSelectImageAtIndex(unsigned index);
    unsigned demoPhotoIndex() const { return demoPhotoIndex_; }
    static std::vector<VelloraDemoPhoto> demoPhotos();

    // The camera: "No Camera" alert when there is none, else the source shows it.
    void showCameraController();
    void loadImageFromCameraPicker(VelloraCapturedPhoto photo);
    // The camera went away or failed mid-capture: an alert, nothing changes.
    void cameraCaptureFailed(const std::string& reason);
    void cameraCancelled();

    // Loads a decoded photograph (NaN size: its own, then the working budget).
    // The completion runs on the main thread once the editor shows it (or
    // not at all when the picture could not be prepared: an alert says so
    // and the photograph being edited stays).
    void loadImage(std::shared_ptr<QBPlatformImage> image, std::vector<unsigned char> originalImage,
        nlohmann::json metadata, QBSize resizeTo, std::function<void()> completion);
    void loadAndShowImage(std::shared_ptr<QBPlatformImage> image, std::vector<unsigned char> originalImage,
        nlohmann::json metadata, QBSize resizeTo);
    // Whether a decode or load is under way (tests wait for it).
    bool importInProgress() const { return importer_->inProgress(); }

    // What the import menu's items do. Close and camera ask first (an action
    // sheet anchored at `anchor`) only when the picture has been changed; the
    // camera item shows the "No Camera" alert without closing anything when
    // there is no camera. Reload always asks (undo offers it too).
    void confirmCloseImage(const std::string& anchor = {});
    void confirmShowCamera(const std::string& anchor = {});
    void confirmReloadOriginal(const std::string& anchor = {});

    // ---- Tools ----
    const VelloraToolFactory& toolFactory() const { return factory_; }
    std::vector<VelloraFeature> availableFeatures() const { return factory_.availableFeatures(); }
    // Throws QBInternalInconsistency "Trying to transition to inexistent
    // feature" above 10; does nothing for a feature without a tool.
    void transitionToFeature(unsigned feature);
    void featureSelectionButtonTouchUpInside(unsigned feature) { transitionToFeature(feature); }
    VelloraFeature currentFeature() const { return currentFeature_; }
    QBFeatureViewController* presentedTool() const { return tool_.get(); }

    // QBFeatureViewControllerDelegate
    void dismissQBFeatureViewController(QBFeatureViewController& controller, bool acceptedChanges) override;
    void qbFeatureViewControllerComparePressed(QBFeatureViewController& controller) override;
    void dismissQBFeatureViewController(QBFeatureViewController& controller, bool acceptedChanges,
        std::function<void()> completion);

    // ---- History ----
    void undoPressed();
    void redoPressed();
    bool canUndo() { return histories_->canUndo(); }
    void updateUndoButtons();
    // One step across both histories (the original moves across a crop).
    void performUndoOperation(VelloraUndoOperation operation);
    // Shows the working history's picture one step away; true when its size
    // differs from the picture shown before (a crop undone or redone).
    bool performUndoOperationOnWorkingTexture(VelloraUndoOperation operation);
    void performUndoOperationOnOriginalTexture(VelloraUndoOperation operation);

    // ---- Compare ----
    bool showOriginal() const { return showOriginal_; }
    void setShowOriginal(bool show);
    void compareIn();
    void compareOut();
    std::shared_ptr<QBTexture> contentTextureForOverride() override;

    // ---- Export ----
    // The one export manager, created on first read with the editor as its
    // delegate and the chrome's presenter; the share menu uses the same one.
    QBExportManager& exportManager();
    // A share-menu item was chosen (its tag is the export method); `rect` is
    // the chosen row in the editor's view. Nothing without a photograph.
    void handleShareMenuOption(unsigned long tag, QBRect rect = {});
    // Ctrl+S saves to the photo library; "Save As…" asks where.
    void saveToPhotoLibrary() { handleShareMenuOption(QBExportMethodCameraRoll); }
    void saveAs();
    // "Save Before and After As…": only once the photograph has been changed.
    void saveBeforeAfterAs();

    // QBExportManagerDelegate
    std::shared_ptr<QBPlatformImage> editedImageForExportManager(QBExportManager& manager) override;
    std::shared_ptr<QBPlatformImage> originalImageForExportManager(QBExportManager& manager) override;
    void willPerformMemoryIntensiveOperation(QBExportManager& manager) override;
    void didPerformMemoryIntensiveOperation(QBExportManager& manager) override;
    std::optional<nlohmann::json> imageMetadataForExportManager(QBExportManager& manager) override;
    void exportManager(QBExportManager& manager, unsigned long exportMethod, bool success) override;

    // ---- Demo-photo help ----
    void setupDemoPhotoHelpViews();
    void tearDownDemoPhotoHelpViews();
    void demoPhotoHelpPressed() { tearDownDemoPhotoHelpViews(); }

    // ---- Life cycle ----
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    std::string className() const override { return "VelloraViewController"; }

private:
    std::shared_ptr<VelloraState> state() const;
    VelloraUsage& usage() const;
    void breadcrumb(const std::string& text) const;
    void trackScreen(const std::string& name) const;
    void setCrashValue(const std::string& value, const std::string& key) const;
    // Runs `work` on the main thread later, unless the editor is gone by then.
    void later(std::function<void()> work);

    void showWelcomeScreen();
    void showDemoPhotos();
    void showImageEditingEnvironment();
    void showOutOfMemoryScreen();
    void showClosedScreen(VelloraScreenState shown, const char* view);
    void hideViewsOfState(VelloraScreenState state, std::function<void()> then);
    void setToolButtonsEnabled(bool enabled);

    void importFile(const std::filesystem::path& path, bool external);
    void loadImageThen(std::shared_ptr<QBPlatformImage> image, std::vector<unsigned char> originalImage,
        nlohmann::json metadata, QBSize resizeTo, std::function<void(bool shown)> done);
    void finishLoad(std::shared_ptr<QBImage> fitted, std::vector<unsigned char> originalImage, nlohmann::json metadata,
        std::function<void()> completion);

    void presentTool(std::unique_ptr<QBFeatureViewController> tool);
    void retireTool();

    VelloraEditorChrome* editorChrome_;
    VelloraToolFactory factory_;
    VelloraEditorReporting reporting_;
    VelloraCameraSource* camera_ = nullptr;

    VelloraScreenState screenState_ = VelloraScreenState::None;
    unsigned demoPhotoIndex_ = kDemoPhotoCount;
    bool toolButtonsEnabled_ = false;
    bool cameraShown_ = false;

    VelloraFeature currentFeature_ = VelloraFeatureCrop;
    std::unique_ptr<QBFeatureViewController> tool_;
    std::vector<std::unique_ptr<QBFeatureViewController>> retiredTools_;
    bool toolTransitionInProgress_ = false;
    bool showOriginal_ = false;
    bool demoPhotoHelpShown_ = false;
    bool duringDemoPhotoHelpTearDown_ = false;
    std::unique_ptr<QBFeatureSettings> featureSettings_;

    std::unique_ptr<QBExportManager> exportManager_;

    std::shared_ptr<bool> alive_;
    QBNotificationObserver outOfMemoryObserver_;
    QBNotificationObserver externalImageObserver_;
    // The parts. The store reads the histories, so it goes before them; the
    // importer goes first, so no decode runs into a half-destroyed editor.
    std::unique_ptr<VelloraHistories> histories_;
    std::unique_ptr<VelloraSessionStore> sessionStore_;
    std::unique_ptr<VelloraImporter> importer_;
};
