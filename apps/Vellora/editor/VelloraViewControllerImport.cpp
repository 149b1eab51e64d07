// The editor's import half: the pixel budget, photo-library picks, files from
// other applications, demo photos, the camera, and loading a photograph into
// the session.
#include "Vellora/editor/VelloraViewController.h"

#include "QBKit/app/QBAppDelegate.h"
#include "QBKit/base/QBFormat.h"
#include "QBKit/base/QBLogger.h"
#include "QBKit/image/QBImage.h"
#include "QBKit/texture/QBCachedTexture.h"
#include "QBKit/texture/QBGLTexture.h"
#include "Vellora/editor/VelloraBreadcrumb.h"
#include "Vellora/editor/VelloraHistoryMarks.h"
#include "Vellora/editor/VelloraImportWorker.h"
#include "Vellora/editor/VelloraPhotoFile.h"
#include "Vellora/session/VelloraState.h"
#include "Vellora/usage/VelloraUsage.h"
#include "platform/image/QBPlatformImage.h"
#include "platform/storage/QBResources.h"

#include <cmath>
#include <limits>

namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

bool inForeground()
{
    const auto* delegate = QBAppDelegate::appDelegate();
    return delegate && delegate->inForeground();
}

bool isUnset(QBSize size)
{
    return std::isnan(size.width) && std::isnan(size.height);
}

std::string withButtonSuffix(const std::string& resource)
{
    const auto dot = resource.rfind('.');
    return dot == std::string::npos ? resource + "-button" : resource.substr(0, dot) + "-button" + resource.substr(dot);
}

}  // namespace

// ---- Pixel budget ----

QBSize VelloraViewController::imageMaximalSizeForSize(QBSize size, double maxPixelCount)
{
    const double product = size.width * size.height;
    if (!(product >= 0))
        return size;
    const auto pixels = static_cast<uint64_t>(product);
    if (static_cast<double>(pixels) <= maxPixelCount)
        return size;
    const double scale = std::sqrt(maxPixelCount / static_cast<double>(pixels));
    return {std::floor(size.width * scale), std::floor(size.height * scale)};
}

void VelloraViewController::checkPick(QBSize size, std::function<void(QBSize resizeTo)> load)
{
    const VelloraPixelBudget budget = pixelBudget();
    const double pixels = size.width * size.height;
    if (pixels < double(kSmallImagePixelCount)) {
        questionOpen_ = true;
        editorChrome().presentAlert({"Small Image",
            "Lumiq works best with images larger than 0.5 megapixels. For best results, open a larger image.",
            {"Cancel", "Load Anyway"}, [this, load](int answer) {
                questionOpen_ = false;
                if (answer == 1)
                    load({NaN, NaN});
                else
                    finishImport();
            }});
        return;
    }
    if (pixels > budget.maxSafeImageSizeInPixels
        && budget.maxPossibleImageSizeInPixels > budget.maxSafeImageSizeInPixels) {
        questionOpen_ = true;
        editorChrome().presentAlert({"Very Large Image",
            "The image is larger than the recommended size for your device. Using maximal size will reduce Lumiq's "
            "stability.",
            {"Cancel", "Use Recommended Size", "Use Maximum Size"}, [this, load, size, budget](int answer) {
                questionOpen_ = false;
                if (answer == 1)
                    load(imageMaximalSizeForSize(size, budget.maxSafeImageSizeInPixels));
                else if (answer == 2)
                    load(imageMaximalSizeForSize(size, budget.maxPossibleImageSizeInPixels));
                else
                    finishImport();
            }});
        return;
    }
    load(imageMaximalSizeForSize(size, budget.maxPossibleImageSizeInPixels));
}

// ---- Picks and files ----

void VelloraViewController::pickImageFromFile(const std::filesystem::path& path)
{
    importFile(path, false);
}

void VelloraViewController::openExternalImage(const QBNotification& notification)
{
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
    runSafely([this, path] {
        if (!inForeground())
            return;
        breadcrumb("Loading image from external app");
        importFile(path, true);
    });
}

// A file is read and its header checked on the worker; the questions are
// asked with the header's size, and only then is the picture decoded, at the
// size the answers chose.
void VelloraViewController::importFile(const std::filesystem::path& path, bool external)
{
    if (questionOpen_) {
        QBLogWarning("Ignoring %s while a question about another photograph is open", path.c_str());
        return;
    }
    ++pendingImports_;
    decoder_->async([this, path, external] {
        auto file = std::make_shared<VelloraPhotoFile>(VelloraReadPhotoFile(path));
        later([this, file, external] {
            if (!file->readable()) {
                showCannotOpen(file->error);
                finishImport();
                return;
            }
            checkPick(file->uprightPixelSize, [this, file, external](QBSize resizeTo) {
                decodeAndShow(file, resizeTo, external);
            });
        });
    });
}

void VelloraViewController::decodeAndShow(std::shared_ptr<VelloraPhotoFile> file, QBSize resizeTo, bool external)
{
    decoder_->async([this, file, resizeTo, external] {
        std::string error;
        auto image = VelloraDecodePhoto(*file, &error);
        later([this, file, image, error, resizeTo, external] {
            if (!image) {
                showCannotOpen(error);
                finishImport();
                return;
            }
            const auto show = [this, file, image, resizeTo, external] {
                breadcrumb(external ? "Loading external image" : "Loading image from image picker");
                usage().reportImageLoaded(VelloraUprightPixelSize(*image), file->path.string());
                editorChrome().closeSideDrawer(false);
                loadAndShowImage(image, std::move(file->bytes), file->metadata, resizeTo);
                tearDownDemoPhotoHelpViews();
                finishImport();
            };
            // A tool on screen is left without its changes first.
            if (external && tool_)
                dismissChildViewControllersWithCompletion(show);
            else
                show();
        });
    });
}

void VelloraViewController::loadImageFromImagePicker(std::shared_ptr<QBPlatformImage> image,
    std::vector<unsigned char> bytes, nlohmann::json metadata)
{
    if (!image || questionOpen_)
        return;
    ++pendingImports_;
    checkPick(VelloraUprightPixelSize(*image), [this, image, bytes = std::move(bytes), metadata](QBSize resizeTo) {
        breadcrumb("Loading image from image picker");
        usage().reportImageLoaded(VelloraUprightPixelSize(*image), std::nullopt);
        editorChrome().closeSideDrawer(false);
        if (inForeground()) {
            auto original = bytes.empty() ? image->jpegData(1.0).value_or(std::vector<unsigned char>()) : bytes;
            loadAndShowImage(image, std::move(original), metadata, resizeTo);
            tearDownDemoPhotoHelpViews();
        }
        finishImport();
    });
}

void VelloraViewController::showCannotOpen(const std::string& reason)
{
    editorChrome().presentAlert({kVelloraCannotOpenPhotoTitle, reason, {"OK"}, nullptr});
}

void VelloraViewController::finishImport()
{
    if (pendingImports_ > 0)
        --pendingImports_;
}

// ---- Demo photos ----

std::vector<VelloraDemoPhoto> VelloraViewController::demoPhotos()
{
    std::vector<VelloraDemoPhoto> photos;
    // Until the four photographs ship, the one portrait there is stands in.
    const auto standIn = QBResources::pathForResource("demo/astronaut", "png");
    for (unsigned index = 0; index < kDemoPhotoCount; ++index) {
        VelloraDemoPhoto photo;
        photo.index = index;
        photo.resourceName = "demo-photo-" + std::to_string(index + 1) + ".jpg";
        photo.buttonImageName = withButtonSuffix(photo.resourceName);
        const auto path = QBResources::pathForResource("demo/" + photo.resourceName, "");
        photo.path = path ? *path : standIn.value_or(std::filesystem::path());
        const auto button = QBResources::pathForResource("demo/" + photo.buttonImageName, "");
        photo.buttonImagePath = button ? *button : photo.path;
        photos.push_back(std::move(photo));
    }
    return photos;
}

void VelloraViewController::imagePreviewViewDidSelectImageAtIndex(unsigned index)
{
    const auto photos = demoPhotos();
    if (index >= photos.size() || photos[index].path.empty())
        return;
    breadcrumb("Loading demo photo");
    const auto path = photos[index].path;
    ++pendingImports_;
    decoder_->async([this, path, index] {
        auto file = std::make_shared<VelloraPhotoFile>(VelloraReadPhotoFile(path));
        std::string error;
        auto image = VelloraDecodePhoto(*file, &error);
        later([this, file, image, error, index] {
            if (!image) {
                showCannotOpen(error);
            } else {
                usage().reportImageLoaded(VelloraUprightPixelSize(*image), file->path.string());
                loadAndShowImage(image, std::move(file->bytes), nullptr, {NaN, NaN});
                demoPhotoIndex_ = index;
            }
            finishImport();
        });
    });
}

// ---- Camera ----

void VelloraViewController::showCameraController()
{
    if (!camera_ || !camera_->isCameraAvailable()) {
        // Closing a photograph for a camera that is not there would lose it.
        if (!state()->loaded)
            setScreenState(VelloraScreenStateWelcome);
        editorChrome().presentAlert(
            {"No Camera", "Cannot find any available camera for photo capture.", {"OK"}, nullptr});
        return;
    }
    usage().reportCameraOpened();
    cameraShown_ = true;
    camera_->presentCamera();
}

void VelloraViewController::cameraCancelled()
{
    if (camera_ && cameraShown_)
        camera_->dismissCamera();
    cameraShown_ = false;
}

void VelloraViewController::cameraCaptureFailed(const std::string& reason)
{
    cameraCancelled();
    editorChrome().presentAlert({"Camera Unavailable",
        reason.empty() ? std::string("The camera stopped before the photograph was taken.") : reason, {"OK"},
        nullptr});
}

void VelloraViewController::loadImageFromCameraPicker(VelloraCapturedPhoto photo)
{
    breadcrumb("Loading image from camera");
    editorChrome().closeSideDrawer(false);
    cameraCancelled();
    ++pendingImports_;
    decoder_->async([this, photo = std::move(photo)]() mutable {
        std::string error;
        if (!photo.image && !photo.bytes.empty()) {
            auto file = VelloraInspectPhotoBytes(photo.bytes);
            photo.image = VelloraDecodePhoto(file, &error);
        }
        if (photo.image && photo.bytes.empty())
            photo.bytes = photo.image->jpegData(1.0).value_or(std::vector<unsigned char>());
        later([this, photo = std::move(photo), error]() mutable {
            if (!photo.image) {
                cameraCaptureFailed(error.empty() ? "The camera gave no photograph." : error);
            } else {
                usage().reportImageLoaded(VelloraUprightPixelSize(*photo.image), std::nullopt);
                if (inForeground()) {
                    loadAndShowImage(photo.image, std::move(photo.bytes), photo.metadata, {NaN, NaN});
                    tearDownDemoPhotoHelpViews();
                }
            }
            finishImport();
        });
    });
}

// ---- Loading ----

void VelloraViewController::loadAndShowImage(std::shared_ptr<QBPlatformImage> image,
    std::vector<unsigned char> originalImage, nlohmann::json metadata, QBSize resizeTo)
{
    ++pendingImports_;
    editorChrome().fadeControlThen(VelloraEditorControl::kCanvas, 0, VelloraEditorChrome::kScreenFadeDuration,
        [this, image = std::move(image), originalImage = std::move(originalImage), metadata, resizeTo]() mutable {
            loadImageThen(std::move(image), std::move(originalImage), std::move(metadata), resizeTo, [this](bool shown) {
                if (shown) {
                    if (screenState_ != VelloraScreenStateEditing)
                        setScreenState(VelloraScreenStateEditing);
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
                finishImport();
            });
        });
}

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
    if (!image) {
        done(false);
        return;
    }
    QBSize size = isUnset(resizeTo) ? VelloraUprightPixelSize(*image) : resizeTo;
    const VelloraPixelBudget budget = pixelBudget();
    const double product = size.width * size.height;
    const double pixels = product >= 0 ? static_cast<double>(static_cast<uint64_t>(product)) : 0;
    if (pixels > budget.downsampledImageSizeInPixels && pixels <= budget.maxSafeImageSizeInPixels)
        size = imageMaximalSizeForSize(size, budget.downsampledImageSizeInPixels);
    // Camera photographs and demo photos are not asked about: nothing may
    // pass the device's absolute maximum, whatever way it came in.
    if (pixels > budget.maxPossibleImageSizeInPixels)
        size = imageMaximalSizeForSize(size, budget.maxPossibleImageSizeInPixels);

    ++pendingImports_;
    editorChrome().startActivity("Loading...", [this, image = std::move(image), originalImage = std::move(originalImage),
                                                   metadata = std::move(metadata), size,
                                                   done = std::move(done)]() mutable {
        // Fitting is CPU work: on the worker. The session is only touched
        // once the picture is ready, so a picture that fails leaves the one
        // being edited as it was.
        decoder_->async([this, image = std::move(image), originalImage = std::move(originalImage),
                            metadata = std::move(metadata), size, done = std::move(done)]() mutable {
            auto fitted = QBImage::createWithImage(*image, size, true);
            image.reset();
            later([this, fitted, originalImage = std::move(originalImage), metadata = std::move(metadata),
                      done = std::move(done)]() mutable {
                if (!fitted || fitted->image.empty()) {
                    editorChrome().stopActivity([this, done = std::move(done)] {
                        showCannotOpen("The picture could not be prepared for editing.");
                        done(false);
                        finishImport();
                    });
                    return;
                }
                runSafely([this, fitted, originalImage = std::move(originalImage), metadata = std::move(metadata),
                              done = std::move(done)]() mutable {
                    finishLoad(fitted, std::move(originalImage), std::move(metadata), [done] { done(true); });
                });
            });
        });
    });
}

void VelloraViewController::finishLoad(std::shared_ptr<QBImage> fitted, std::vector<unsigned char> originalImage,
    nlohmann::json metadata, std::function<void()> completion)
{
    auto session = state();
    session->reset();
    resetUndoRedo();
    session->originalDownsampledSize = fitted->size;
    session->originalTexture = QBGLTexture::createWithQBImage(*fitted);
    session->workingTexture = QBCachedTexture::createWithQBImage(*fitted);
    session->commonContentTexture = QBGLTexture::createWithQBImage(*fitted);
    session->metadata = metadata.is_object() ? metadata : nlohmann::json(nullptr);
    editorChrome().fadeControl(VelloraEditorControl::kDemoPhotosView, 0, VelloraEditorChrome::kButtonFadeDuration);
    editorChrome().fadeControl(VelloraEditorControl::kDemoPhotoPickButton, 0, VelloraEditorChrome::kButtonFadeDuration);
    session->loaded = true;
    // The smoothed copies first, then the base entry's compression on the
    // history's worker: where the GPU is the CPU (a software renderer) the
    // two would otherwise share the cores and both take longer.
    session->updateSmoothTexturesFromTexture(session->workingTexture);
    pushBaseEntry([this, fitted](QBUndoQueue::Completion done) {
        undoQueueOriginal()->pushImage(fitted, true, std::move(done));
    });
    setCrashValue(QBFormat("(%g, %g)", double(session->originalTexture->width()),
                      double(session->originalTexture->height())),
        kVelloraLoadedImageSizeKey);
    session->originalImage = std::move(originalImage);
    editorChrome().stopActivity([this, completion = std::move(completion)] {
        editorChrome().fadeControl(VelloraEditorControl::kCompareButton, 0, VelloraEditorChrome::kButtonFadeDuration);
        if (completion)
            completion();
        finishImport();
    });
}

void VelloraViewController::pushBaseEntry(const std::function<void(QBUndoQueue::Completion)>& pushOriginal)
{
    baseEntryPending_ = true;
    const unsigned generation = historyGeneration_;
    auto completion = undoQueuePushCompletion();
    pushOriginal([this, alive = std::weak_ptr<bool>(alive_), generation, completion](bool success) {
        completion(success);
        const auto live = alive.lock();
        if (!live || !*live || generation != historyGeneration_)
            return;
        if (success) {
            // Both histories start with the same entry, compressed once.
            undoQueue()->pushCompressedImage(undoQueueOriginal()->first());
            marks_->push(false);
            completion(true);
        }
        baseEntryPending_ = false;
        auto waiting = std::move(afterBaseEntry_);
        afterBaseEntry_.clear();
        for (auto& work : waiting)
            work();
    });
}

void VelloraViewController::whenBaseEntryReady(std::function<void()> work)
{
    if (baseEntryPending_)
        afterBaseEntry_.push_back(std::move(work));
    else
        work();
}
