#pragma once
// The main editor: the application's one screen. It brings a photograph into
// the session (photo-library pick, camera, a file from another application,
// a demo photo) under the device's pixel budget, builds the session state and
// the two histories (working picture and original picture) from it, presents
// one tool at a time on its canvas's view host and turns an accepted result
// into a history entry, runs undo and redo across both histories, shows the
// original while compare is held, and keeps the session across the
// application going to the background (stored under "ActiveSession" in the
// temporary directory, recovered at the next start).
//
// Toolkit-free: everything visible goes through VelloraEditorChrome, the
// tools come from a VelloraToolFactory, the camera from a VelloraCameraSource.
// Main thread only (with the application's GL context current), except
// backgroundTaskWillFinish(), which the background mechanism calls on its
// worker. Decoding runs on a worker of the editor's own; results come back
// through the main loop (QBMainThread), and GL work runs as safe operations.
//
// The presenter (the GTK window, or a test) calls the life cycle as for every
// QBViewController: loadViewIfNeeded(), viewWillAppear(), viewDidAppear().
//
// Histories and crops. Every working-history entry carries a crop mark; a
// crop pushes both histories and marks its working entry. Undo and redo move
// the original history exactly when the step leaves or enters a marked entry
// (a mirror-only or half-turn crop keeps the size, so the size cannot tell).
// The marks are stored with the active session.
#include "QBKit/base/QBGeometry.h"
#include "QBKit/base/QBNotificationCenter.h"
#include "QBKit/tools/QBFeatureViewController.h"
#include "QBKit/undo/QBUndoQueue.h"
#include "Vellora/editor/VelloraEditorChrome.h"
#include "Vellora/editor/VelloraFeature.h"
#include "Vellora/editor/VelloraToolDelegates.h"
#include "Vellora/editor/VelloraToolFactory.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QBImage;
class QBPlatformImage;
class QBTexture;
class VelloraHistoryMarks;
class VelloraImportWorker;
class VelloraState;
class VelloraUsage;
struct VelloraPhotoFile;

enum VelloraScreenState : unsigned {
    VelloraScreenStateNone = 0,
    VelloraScreenStateWelcome = 1,
    VelloraScreenStateDemoPhotos = 2,
    VelloraScreenStateEditing = 3,
    VelloraScreenStateOutOfMemory = 4,
};

// The pixel counts that decide the size a photograph is edited at.
struct VelloraPixelBudget {
    double downsampledImageSizeInPixels = 0;  // the normal working budget
    double maxSafeImageSizeInPixels = 0;      // the recommended maximum
    double maxPossibleImageSizeInPixels = 0;  // the absolute maximum
    // The current device's values (QBDevice).
    static VelloraPixelBudget fromDevice();
};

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

// A photograph taken with the camera.
struct VelloraCapturedPhoto {
    std::shared_ptr<QBPlatformImage> image;  // decoded; may be null when only bytes are given
    std::vector<unsigned char> bytes;        // the encoded file (empty: encoded from the image)
    nlohmann::json metadata;                 // EXIF-style keys, or null
};

// Where the editor's reports go; empty members use the application's shared
// reporters (VelloraUsage::sharedInstance(), AnalyticsManager::sharedInstance()).
struct VelloraEditorReporting {
    VelloraUsage* usage = nullptr;
    // (value, key): a breadcrumb line appended under "Pre-Crash Events".
    std::function<void(const std::string&, const std::string&)> appendCrashAssociatedObject;
    // (value, key): an annotation such as "Loaded Image Size".
    std::function<void(const std::string&, const std::string&)> setCrashAssociatedObject;
};

class VelloraViewController : public QBBaseViewController,
                              public QBFeatureViewControllerDelegate,
                              public QBBackgroundTaskDelegate,
                              public VelloraCropDelegate,
                              public VelloraFiltersDelegate {
public:
    // A photograph of fewer pixels counts as small (0.5 megapixels).
    static constexpr uint64_t kSmallImagePixelCount = 524288;
    static constexpr unsigned kDemoPhotoCount = 4;
    static constexpr const char* kUndoQueueName = "lumiq.undoQueue";
    static constexpr const char* kUndoQueueOriginalName = "lumiq.undoQueueOriginal";
    static constexpr const char* kActiveSessionDirectory = "ActiveSession";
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
    void setPixelBudget(std::optional<VelloraPixelBudget> budget) { pixelBudgetOverride_ = budget; }
    VelloraPixelBudget pixelBudget() const;

    // ---- Session and screens ----
    static std::filesystem::path activeSessionPath();
    static std::filesystem::path statePathForSessionPath(const std::filesystem::path& directory);
    static std::filesystem::path undoQueuePathForSessionPath(const std::filesystem::path& directory);
    static std::filesystem::path undoQueueOriginalPathForSessionPath(const std::filesystem::path& directory);
    // The crop marks of the working history.
    static std::filesystem::path historyMarksPathForSessionPath(const std::filesystem::path& directory);

    VelloraScreenState screenState() const { return screenState_; }
    void setScreenState(VelloraScreenState state);

    // Starts recovering a stored active session; false (and the callback with
    // false) when there is none. The callback gets whether a photograph is loaded.
    bool recoverActiveSessionWithCompletion(std::function<void(bool loaded)> completion);
    // QBBackgroundTaskDelegate, on the background worker: stores the session.
    void backgroundTaskWillFinish() override;

    // QBAppScreen
    void didEnterBackground() override;
    void willEnterForeground(bool error) override;
    void didEnterForeground(bool error) override;
    std::vector<std::shared_ptr<QBTexture>> cachedTextures() override;

    void closeImage();
    void reloadOriginalImage();
    void resetUndoRedo();
    QBUndoQueue::Completion undoQueuePushCompletion();

    // "Lumiq.OutOfMemory" (observed from any sender while the editor lives).
    void outOfMemory(const QBNotification& notification);
    void dismissChildViewControllersWithCompletion(std::function<void()> completion);

    // The histories, created on first read.
    std::shared_ptr<QBUndoQueue> undoQueue();
    std::shared_ptr<QBUndoQueue> undoQueueOriginal();
    bool undoQueueDisabledDueToErrors() const { return undoQueueDisabledDueToErrors_; }
    bool changeNotInUndo() const { return changeNotInUndo_; }
    // Whether the working entry at `index` is a crop (tests, diagnostics).
    bool historyEntryIsCrop(unsigned long index) const;

    // ---- Import ----
    // Fits (width, height) to a pixel count, keeping the aspect ratio.
    static QBSize imageMaximalSizeForSize(QBSize size, double maxPixelCount);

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
    bool importInProgress() const { return pendingImports_ > 0; }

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
    void dismissQBFeatureViewController(QBFeatureViewController& controller, bool acceptedChanges,
        std::function<void()> completion);

    // VelloraCropDelegate
    void croppedOriginalTexture(const QBImage& image) override;
    void croppedWorkingTexture(const QBImage& image) override;
    // VelloraFiltersDelegate
    bool disableApplyInFiltersViewController() override { return undoQueueDisabledDueToErrors_; }
    std::shared_ptr<QBUndoQueue> originalImageUndoQueue() override { return undoQueueOriginal(); }

    // ---- History ----
    void undoPressed();
    void redoPressed();
    bool canUndo();
    void updateUndoButtons();
    void performUndoOperation(int operation);  // 0 undo, 1 redo
    bool performUndoOperationOnWorkingTexture(int operation);
    void performUndoOperationOnOriginalTexture(int operation);

    // ---- Compare ----
    bool showOriginal() const { return showOriginal_; }
    void setShowOriginal(bool show);
    void compareIn();
    void compareOut();
    std::shared_ptr<QBTexture> contentTextureForOverride() override;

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
    void setCrashValue(const std::string& value, const std::string& key) const;
    // Runs `work` on the main thread later, unless the editor is gone by then.
    void later(std::function<void()> work);
    QBUndoQueue::MainThreadDispatcher historyDispatcher();

    void showWelcomeScreen();
    void showDemoPhotos();
    void showImageEditingEnvironment();
    void showOutOfMemoryScreen();
    void showClosedScreen(VelloraScreenState shown, const char* view);
    void hideViewsOfState(VelloraScreenState state, std::function<void()> then);
    void setToolButtonsEnabled(bool enabled);

    // The photo-library pick rules: the small- and large-image questions,
    // then `load` with the size to fit to (NaN: the picture's own).
    void checkPick(QBSize size, std::function<void(QBSize resizeTo)> load);
    void importFile(const std::filesystem::path& path, bool external);
    void decodeAndShow(std::shared_ptr<VelloraPhotoFile> file, QBSize resizeTo, bool external);
    void loadImageThen(std::shared_ptr<QBPlatformImage> image, std::vector<unsigned char> originalImage,
        nlohmann::json metadata, QBSize resizeTo, std::function<void(bool shown)> done);
    void finishLoad(std::shared_ptr<QBImage> fitted, std::vector<unsigned char> originalImage, nlohmann::json metadata,
        std::function<void()> completion);
    // Pushes the base entry onto the original history, then (sharing its
    // compressed form) onto the working history.
    void pushBaseEntry(const std::function<void(QBUndoQueue::Completion)>& pushOriginal);
    // Runs `work` once the working history has its base entry.
    void whenBaseEntryReady(std::function<void()> work);
    void showCannotOpen(const std::string& reason);
    void finishImport();

    void presentTool(std::unique_ptr<QBFeatureViewController> tool);
    void retireTool();
    bool pushCropEntry(QBUndoQueue& queue, const QBImage& image, const char* failureMessage);
    bool restoreHistoriesFromSession(const std::filesystem::path& directory);
    void restartHistoriesFromState();

    void presentBalloonsIfDue();

    VelloraEditorChrome* editorChrome_;
    VelloraToolFactory factory_;
    VelloraEditorReporting reporting_;
    VelloraCameraSource* camera_ = nullptr;
    std::optional<VelloraPixelBudget> pixelBudgetOverride_;

    VelloraScreenState screenState_ = VelloraScreenStateNone;
    std::shared_ptr<QBUndoQueue> undoQueue_;
    std::shared_ptr<QBUndoQueue> undoQueueOriginal_;
    std::unique_ptr<VelloraHistoryMarks> marks_;
    // Bumped by resetUndoRedo: completions of dropped histories are ignored.
    unsigned historyGeneration_ = 0;
    bool baseEntryPending_ = false;
    std::vector<std::function<void()>> afterBaseEntry_;
    bool undoQueueDisabledDueToErrors_ = false;
    bool changeNotInUndo_ = false;
    unsigned demoPhotoIndex_ = kDemoPhotoCount;
    bool questionOpen_ = false;
    bool toolButtonsEnabled_ = false;
    int pendingImports_ = 0;
    bool cameraShown_ = false;

    VelloraFeature currentFeature_ = VelloraFeatureCrop;
    std::unique_ptr<QBFeatureViewController> tool_;
    std::vector<std::unique_ptr<QBFeatureViewController>> retiredTools_;
    bool toolTransitionInProgress_ = false;
    bool showOriginal_ = false;
    bool demoPhotoHelpShown_ = false;
    bool duringDemoPhotoHelpTearDown_ = false;
    std::unique_ptr<QBFeatureSettings> featureSettings_;

    std::shared_ptr<bool> alive_;
    QBNotificationObserver outOfMemoryObserver_;
    QBNotificationObserver externalImageObserver_;
    // Last: destroyed first, so no decode runs into a half-destroyed editor.
    std::unique_ptr<VelloraImportWorker> decoder_;
};
