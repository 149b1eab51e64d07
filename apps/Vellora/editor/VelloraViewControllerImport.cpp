// The editor's import half: photo-library picks, files from other
// applications, demo photos and the camera (the importer reads, decodes and
// fits them), and putting a fitted photograph into the session.
#include "apps/Vellora/editor/VelloraViewController.h"

#include "common/QBExport/QBPhotoLibrary.h"
#include "common/QBKit/app/QBAppDelegate.h"
#include "common/QBKit/base/QBFormat.h"
#include "common/QBKit/image/QBImage.h"
#include "common/QBKit/texture/QBCachedTexture.h"
#include "common/QBKit/texture/QBGLTexture.h"
#include "apps/Vellora/editor/VelloraBreadcrumb.h"
#include "apps/Vellora/editor/VelloraPhotoFile.h"
#include "apps/Vellora/session/VelloraState.h"
#include "apps/Vellora/usage/VelloraUsage.h"
#include "platform/image/QBPlatformImage.h"
#include "platform/storage/QBResources.h"
#include "apps/Vellora/strings/VelloraStrings.h"

#include <limits>

namespace {

// Fills both components of the resize target that a camera capture is loaded with; editingSize
// receives it as is.
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

// False when there is no application delegate, so without one no external file is taken and no
// pick or capture is shown.
bool inForeground()
{
    const auto* delegate = QBAppDelegate::appDelegate();
    return delegate && delegate->inForeground();
}

// Inserts "-button" before the last dot, or appends it when there is none: "demo-photo-1.jpg"
// becomes "demo-photo-1-button.jpg" and "icon" becomes "icon-button".
std::string withButtonSuffix(const std::string& resource)
{
    const auto dot = resource.rfind('.');
    return dot == std::string::npos ? resource + "-button" : resource.substr(0, dot) + "-button" + resource.substr(dot);
}

}  // namespace

// ---- Picks and files ----

void VelloraViewController::pickImageFromFile(const std::filesystem::path& path)
{
    // A file pick is never treated as external, so an open tool is not dismissed before the photo
    // is shown.
    importFile(path, false);
}

void VelloraViewController::openExternalImage(const QBNotification& notification)
{
    // Only an object userInfo is searched; a missing key or a value that is not a string drops the
    // notification without any message.
    const auto url = notification.userInfo.is_object() ? notification.userInfo.find("Lumiq.OpenExternalImageURL")
                                                       : notification.userInfo.end();
    if (!notification.userInfo.is_object() || url == notification.userInfo.end() || !url->is_string())
        return;
    std::string path = url->get<std::string>();
    if (path.rfind("file://", 0) == 0)
        path = path.substr(7);
    openExternalImage(std::filesystem::path(path));
}

void VelloraViewController::openExternalImage(const std::filesystem::path& path)
{
    // A file handed over while the application is away is not taken: the
    // application brings its window forward before it hands a file on.
    if (!inForeground())
        return;
    // The foreground is checked again inside the deferred call, because the application may have
    // left it between the two checks.
    runSafely([this, path] {
        if (!inForeground())
            return;
        breadcrumb("Loading image from external app");
        importFile(path, true);
    });
}

// The importer reads the header, asks the pick questions and decodes; the
// photograph then comes into the session.
void VelloraViewController::importFile(const std::filesystem::path& path, bool external)
{
    // The callback runs once the importer has a decoded photo; external chooses the breadcrumb
    // text and decides whether an open tool is dismissed first.
    importer_->importFile(path, [this, external](VelloraDecodedPhoto photo) {
        const auto show = [this, photo, external] {
            breadcrumb(external ? "Loading external image" : "Loading image from image picker");
            usage().reportImageLoaded(VelloraUprightPixelSize(*photo.image), photo.file->path.string());
            editorChrome().closeSideDrawer(false);
            // The file's bytes move into the load as the original; the importer's resize target
            // goes on to editingSize.
            loadAndShowImage(photo.image, std::move(photo.file->bytes), photo.file->metadata, photo.resizeTo);
            tearDownDemoPhotoHelpViews();
            // Ends the importer's own import; loadAndShowImage brackets its work with a separate
            // beginImport and finishImport.
            importer_->finishImport();
        };
        // A tool on screen is left without its changes first.
        if (external && tool_)
            dismissChildViewControllersWithCompletion(show);
        else
            show();
    });
}

void VelloraViewController::loadImageFromImagePicker(std::shared_ptr<QBPlatformImage> image,
    std::vector<unsigned char> bytes, nlohmann::json metadata)
{
    // A null picture from the picker is dropped before the importer sees it.
    if (!image)
        return;
    // The importer gets only the upright pixel size and answers with the size to fit to.
    importer_->importPick(VelloraUprightPixelSize(*image),
        [this, image, bytes = std::move(bytes), metadata](QBSize resizeTo) {
            breadcrumb("Loading image from image picker");
            // No file path is reported for a library pick.
            usage().reportImageLoaded(VelloraUprightPixelSize(*image), std::nullopt);
            editorChrome().closeSideDrawer(false);
            // A pick that arrives while the application is away is still reported and still ends
            // the import, but it is never shown.
            if (inForeground()) {
                // Without the picker's bytes, the original is re-encoded as JPEG at full quality;
                // if encoding fails, the original is left empty.
                auto original = bytes.empty() ? image->jpegData(1.0).value_or(std::vector<unsigned char>()) : bytes;
                loadAndShowImage(image, std::move(original), metadata, resizeTo);
                tearDownDemoPhotoHelpViews();
            }
            importer_->finishImport();
        });
}

// ---- Demo photos ----

std::vector<VelloraDemoPhoto> VelloraViewController::demoPhotos()
{
    std::vector<VelloraDemoPhoto> photos;
    // Until the four photographs ship, the one portrait there is stands in.
    const auto standIn = QBResources::pathForResource("demo/astronaut", "png");
    // Names count from one: index 0 is "demo-photo-1.jpg", and its button is
    // "demo-photo-1-button.jpg".
    for (unsigned index = 0; index < kDemoPhotoCount; ++index) {
        VelloraDemoPhoto photo;
        photo.index = index;
        photo.resourceName = "demo-photo-" + std::to_string(index + 1) + ".jpg";
        photo.buttonImageName = withButtonSuffix(photo.resourceName);
        const auto path = QBResources::pathForResource("demo/" + photo.resourceName, "");
        // A missing photo falls back to the portrait; with neither, the path stays empty, and the
        // selection handler refuses an empty path.
        photo.path = path ? *path : standIn.value_or(std::filesystem::path());
        const auto button = QBResources::pathForResource("demo/" + photo.buttonImageName, "");
        // A missing button image reuses the photo itself.
        photo.buttonImagePath = button ? *button : photo.path;
        photos.push_back(std::move(photo));
    }
    return photos;
}

void VelloraViewController::imagePreviewViewDidSelectImageAtIndex(unsigned index)
{
    // The list is rebuilt on each selection; an index past its end, or a photo with no file, is
    // ignored.
    const auto photos = demoPhotos();
    if (index >= photos.size() || photos[index].path.empty())
        return;
    breadcrumb("Loading demo photo");
    // The metadata passed on for a demo photo is null, so finishLoad stores null metadata.
    importer_->importOwnFile(photos[index].path, [this, index](VelloraDecodedPhoto photo) {
        usage().reportImageLoaded(VelloraUprightPixelSize(*photo.image), photo.file->path.string());
        loadAndShowImage(photo.image, std::move(photo.file->bytes), nullptr, photo.resizeTo);
        // The demo index is recorded only after the load has been started.
        demoPhotoIndex_ = index;
        importer_->finishImport();
    });
}

// ---- Camera ----

void VelloraViewController::showCameraController()
{
    // Without a camera object or an available camera, only an alert is shown; no usage is reported
    // and cameraShown_ stays as it was.
    if (!camera_ || !camera_->isCameraAvailable()) {
        // Closing a photograph for a camera that is not there would lose it.
        if (!state()->loaded)
            setScreenState(VelloraScreenState::Welcome);
        editorChrome().presentAlert(
            {_("No Camera"), _("Cannot find any available camera for photo capture."), {_("OK")}, nullptr});
        return;
    }
    usage().reportCameraOpened();
    // Set before presenting, so that cameraCancelled knows a dismiss is due.
    cameraShown_ = true;
    camera_->presentCamera();
}

void VelloraViewController::cameraCancelled()
{
    // Dismisses only a camera this controller presented; calling it again, or with no camera
    // shown, only clears the flag.
    if (camera_ && cameraShown_)
        camera_->dismissCamera();
    cameraShown_ = false;
}

void VelloraViewController::cameraCaptureFailed(const std::string& reason)
{
    // The alert is presented after any shown camera has been dismissed.
    cameraCancelled();
    // An empty reason gets the stock message.
    editorChrome().presentAlert({_("Camera Unavailable"),
        reason.empty() ? std::string(_("The camera stopped before the photograph was taken.")) : reason, {_("OK")},
        nullptr});
}

void VelloraViewController::loadImageFromCameraPicker(VelloraCapturedPhoto photo)
{
    breadcrumb("Loading image from camera");
    editorChrome().closeSideDrawer(false);
    // The camera is dismissed before the capture is handed to the importer.
    cameraCancelled();
    // A new photograph goes into the photo library the export kit saves to.
    std::shared_ptr<QBPhotoLibrary> library;
    // Without keepInPhotoLibrary, a null library is passed to importCapture.
    if (photo.keepInPhotoLibrary)
        library = std::make_shared<QBPhotoLibrary>(exportManager().photoLibrary().albumDirectory());
    importer_->importCapture(std::move(photo), [this](VelloraCapturedPhoto photo, const std::string& error) {
        // A missing image goes through cameraCaptureFailed, with a stock message when the importer
        // gave no error.
        if (!photo.image) {
            cameraCaptureFailed(error.empty() ? _("The camera gave no photograph.") : error);
        } else {
            // The saved path is reported only when the capture came back with one.
            usage().reportImageLoaded(VelloraUprightPixelSize(*photo.image),
                photo.savedPath ? std::optional<std::string>(photo.savedPath->string()) : std::nullopt);
            // As with a pick, a capture that comes in while the application is away is reported
            // but not shown.
            if (inForeground()) {
                loadAndShowImage(photo.image, std::move(photo.bytes), photo.metadata, {NaN, NaN});
                tearDownDemoPhotoHelpViews();
            }
        }
        // Reached on both branches, so a failed capture still ends the import.
        importer_->finishImport();
    }, std::move(library), _("Photo"));
}

// ---- Loading ----

void VelloraViewController::loadAndShowImage(std::shared_ptr<QBPlatformImage> image,
    std::vector<unsigned char> originalImage, nlohmann::json metadata, QBSize resizeTo)
{
    // Matched by the finishImport in the completion below, whichever way the load ends.
    importer_->beginImport();
    // The canvas fades out first; the load starts only when the fade has finished.
    editorChrome().fadeControlThen(VelloraEditorControl::kCanvas, 0, VelloraEditorChrome::kScreenFadeDuration,
        [this, image = std::move(image), originalImage = std::move(originalImage), metadata, resizeTo]() mutable {
            loadImageThen(std::move(image), std::move(originalImage), std::move(metadata), resizeTo, [this](bool shown) {
                if (shown) {
                    // Avoids re-entering the Editing state when the screen is already in it.
                    if (screenState_ != VelloraScreenState::Editing)
                        setScreenState(VelloraScreenState::Editing);
                    // The canvas view is set up for the new textures before it is unhidden and
                    // faded back in.
                    runSafely([this] {
                        setupQBView();
                        editorChrome().setControlHidden(VelloraEditorControl::kCanvas, false);
                        editorChrome().fadeControl(VelloraEditorControl::kCanvas, 1,
                            VelloraEditorChrome::kScreenFadeDuration);
                    });
                    updateUndoButtons();
                } else if (state()->loaded) {
                    // The photograph being edited stays: show it again.
                    editorChrome().fadeControl(VelloraEditorControl::kCanvas, 1,
                        VelloraEditorChrome::kScreenFadeDuration);
                }
                importer_->finishImport();
            });
        });
}

// Wraps loadImageThen for callers that care only about success: completion runs when the photo was
// shown and never on failure.
void VelloraViewController::loadImage(std::shared_ptr<QBPlatformImage> image, std::vector<unsigned char> originalImage,
    nlohmann::json metadata, QBSize resizeTo, std::function<void()> completion)
{
    loadImageThen(std::move(image), std::move(originalImage), std::move(metadata), resizeTo,
        [completion = std::move(completion)](bool shown) {
            if (shown && completion)
                completion();
        });
}

void VelloraViewController::loadImageThen(std::shared_ptr<QBPlatformImage> image,
    std::vector<unsigned char> originalImage, nlohmann::json metadata, QBSize resizeTo,
    std::function<void(bool shown)> done)
{
    // A null image fails at once, before beginImport, so no import is left open.
    if (!image) {
        done(false);
        return;
    }
    // The editing size comes from the picture's upright size and the resize target, and it is
    // computed before the activity view appears.
    const QBSize size = importer_->editingSize(VelloraUprightPixelSize(*image), resizeTo);
    // Matched either by the finishImport in the failure path below or by the one that runs when
    // finishLoad's activity stops.
    importer_->beginImport();
    editorChrome().startActivity(_("Loading..."), [this, image = std::move(image), originalImage = std::move(originalImage),
                                                   metadata = std::move(metadata), size,
                                                   done = std::move(done)]() mutable {
        // The session is only touched once the picture is ready, so a picture
        // that fails leaves the one being edited as it was.
        importer_->fit(std::move(image), size,
            [this, originalImage = std::move(originalImage), metadata = std::move(metadata),
                done = std::move(done)](std::shared_ptr<QBImage> fitted) mutable {
                // On a failed fit, the activity stops before the alert; done(false) then lets
                // loadAndShowImage fade the existing photograph back in.
                if (!fitted) {
                    editorChrome().stopActivity([this, done = std::move(done)] {
                        importer_->showCannotOpen(_("The picture could not be prepared for editing."));
                        done(false);
                        importer_->finishImport();
                    });
                    return;
                }
                runSafely([this, fitted, originalImage = std::move(originalImage), metadata = std::move(metadata),
                              done = std::move(done)]() mutable {
                    // done(true) is called from finishLoad's completion, after the activity view
                    // has gone.
                    finishLoad(fitted, std::move(originalImage), std::move(metadata), [done] { done(true); });
                });
            });
    });
}

// Replaces the session wholesale: the old session and the undo stacks are cleared before the new
// textures are made, so nothing of the previous photograph remains.
void VelloraViewController::finishLoad(std::shared_ptr<QBImage> fitted, std::vector<unsigned char> originalImage,
    nlohmann::json metadata, std::function<void()> completion)
{
    auto session = state();
    session->reset();
    resetUndoRedo();
    session->originalDownsampledSize = fitted->size;
    // Three separate textures come from the one fitted image: the original used by reloads, the
    // working copy that tools edit and push as history, and the canvas content.
    session->originalTexture = QBGLTexture::createWithQBImage(*fitted);
    session->workingTexture = QBCachedTexture::createWithQBImage(*fitted);
    session->commonContentTexture = QBGLTexture::createWithQBImage(*fitted);
    // Metadata that is not a JSON object, including the demo photos' null, is stored as null.
    session->metadata = metadata.is_object() ? metadata : nlohmann::json(nullptr);
    editorChrome().fadeControl(VelloraEditorControl::kDemoPhotosView, 0, VelloraEditorChrome::kButtonFadeDuration);
    editorChrome().fadeControl(VelloraEditorControl::kDemoPhotoPickButton, 0, VelloraEditorChrome::kButtonFadeDuration);
    session->loaded = true;
    // The smoothed copies first, then the base entry's compression on the
    // history's worker: where the GPU is the CPU (a software renderer) the
    // two would otherwise share the cores and both take longer.
    session->updateSmoothTexturesFromTexture(session->workingTexture);
    histories_->pushBaseEntry(fitted);
    // Records the loaded size for crash reports, formatted for example as "(320, 240)".
    setCrashValue(QBFormat("(%g, %g)", double(session->originalTexture->width()),
                      double(session->originalTexture->height())),
        kVelloraLoadedImageSizeKey);
    session->originalImage = std::move(originalImage);
    // The compare button fades and the completion runs only once the activity view has stopped.
    editorChrome().stopActivity([this, completion = std::move(completion)] {
        editorChrome().fadeControl(VelloraEditorControl::kCompareButton, 0, VelloraEditorChrome::kButtonFadeDuration);
        if (completion)
            completion();
        importer_->finishImport();
    });
}
