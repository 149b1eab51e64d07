/*
 * Runs each export of the edited picture from the first request to the final report.
 * exportWithMethod, saveAs and saveBeforeAfterAs set busy_, ask the delegate for the picture and
 * metadata, and start encoding and writing on one worker thread. Back on the main loop, the result
 * goes to the presenter: a mail sheet, an open-in menu, a photo-library notice or a save notice.
 * busy_ allows one export at a time and is cleared only by finish(), which every path must reach.
 * reported_ gives the delegate at most one outcome per export started by exportWithMethod. Posted
 * results are dropped once alive_ is released.
 */
#include "common/QBExport/QBExportManager.h"

#include "common/QBExport/QBExportEncoder.h"
#include "common/QBExport/QBExportSettings.h"
#include "common/QBExport/QBExportStrings.h"
#include "common/QBExport/QBPhotoLibrary.h"
#include "common/QBKit/app/QBMainThread.h"
#include "common/QBKit/base/QBFormat.h"
#include "common/QBKit/base/QBLogger.h"
#include "common/QBKit/device/QBFileManager.h"
#include "platform/image/QBPlatformImage.h"
#include "platform/storage/QBAtomicFile.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>

// One worker thread at a time: an export's encoding and writing.
class QBExportWorker {
public:
    // Joining here keeps the std::thread from being destroyed while still joinable, which would
    // call std::terminate.
    ~QBExportWorker() { join(); }
    void run(std::function<void()> job)
    {
        // Assigning to a joinable std::thread terminates the program, so a new job first waits for
        // the previous one to end.
        join();
        thread_ = std::thread(std::move(job));
    }
    void join()
    {
        if (thread_.joinable())
            thread_.join();
    }

private:
    std::thread thread_;
};

namespace {

// Stands in when the application gives no presenter: nothing is shown, and
// nothing that needs a screen is offered.
class QBSilentExportPresenter final : public QBExportPresenter {
public:
    // Both callbacks run at once, so the export carries on as if an indicator had been shown and
    // dismissed.
    void startActivity(const std::string&, std::function<void()> started) override { started(); }
    void stopActivity(std::function<void()> stopped) override { stopped(); }
    void presentAlert(const std::string& title, const std::string& message, const std::string&) override
    {
        QBLogWarning("%s: %s", title.c_str(), message.c_str());
    }
    void showNotice(const std::string&) override {}
    bool canSendMail() override { return false; }
    // Reporting Failed at once still leads the caller's finished handler to report false and call
    // finish().
    void composeMail(const QBMailMessage&, std::function<void()>, std::function<void(QBMailResult)> finished) override
    {
        finished(QBMailResult::Failed);
    }
    bool canOpenURL(const std::string&) override { return false; }
    void presentOpenInMenu(const std::filesystem::path&, const std::string&, const nlohmann::json&, QBRect,
        std::function<void()>, std::function<void(QBOpenInResult)> finished) override
    {
        // exportImage answers NoApplications with an alert, which this presenter only logs.
        finished(QBOpenInResult::NoApplications);
    }
    void chooseSaveDestination(const std::string&,
        std::function<void(std::optional<std::filesystem::path>)> chosen) override
    {
        // A missing destination is how saveWithChooser recognizes a cancel; it then just calls
        // finish().
        chosen(std::nullopt);
    }
};

QBSilentExportPresenter& silentPresenter()
{
    // A function-local static: one instance is created on first use and outlives every manager
    // that points to it.
    static QBSilentExportPresenter presenter;
    return presenter;
}

std::string appName()
{
    // An empty name falls back to "Picture", giving file names such as "Picture.jpg".
    const std::string name = QBExportSettings::currentSettings()->appName();
    return name.empty() ? std::string("Picture") : name;
}

// The result of writing one exported file.
struct WrittenFile {
    // path is set only after the file was written. When it is empty, error holds the reason the
    // writer or encoder gave, if any.
    std::optional<std::filesystem::path> path;
    std::string error;
};

}  // namespace

// With no presenter, the shared silent one is used, so presenter_ is never null.
QBExportManager::QBExportManager(QBExportManagerDelegate* delegate, QBExportPresenter* presenter)
    : delegate_(delegate)
    , presenter_(presenter ? presenter : &silentPresenter())
    , alive_(std::make_shared<bool>(true))
    , worker_(std::make_unique<QBExportWorker>())
{
}

QBExportManager::~QBExportManager()
{
    // Results still on their way to the main loop find the manager gone.
    alive_.reset();
    // alive_ is released before joining. A job still running then posts a result whose weak flag
    // has expired, and its handler, which captures this, is skipped.
    worker_->join();
}

void QBExportManager::setPhotoLibrary(std::shared_ptr<QBPhotoLibrary> library)
{
    photoLibrary_ = std::move(library);
}

QBPhotoLibrary& QBExportManager::photoLibrary()
{
    // Created lazily in the default album folder named after the application.
    if (!photoLibrary_)
        photoLibrary_ = std::make_shared<QBPhotoLibrary>(QBPhotoLibrary::defaultAlbumDirectory(appName()));
    return *photoLibrary_;
}

void QBExportManager::setEventTracker(EventTracker tracker)
{
    tracker_ = std::move(tracker);
}

void QBExportManager::track(const char* category, const char* action, const std::string& label)
{
    if (tracker_)
        tracker_(category, action, label);
}

template <typename Result>
void QBExportManager::runInBackground(std::function<Result()> work, std::function<void(Result)> done)
{
    // Only a weak copy is captured, so pending jobs do not keep the flag alive past the
    // destructor.
    std::weak_ptr<bool> alive = alive_;
    worker_->run([work = std::move(work), done = std::move(done), alive]() mutable {
        // The result sits in a shared_ptr so the posted callable stays copyable while done
        // receives the value by move.
        auto result = std::make_shared<Result>(work());
        QBMainThread::post([done = std::move(done), alive, result] {
            if (alive.lock())
                done(std::move(*result));
        });
    });
}

// ---- Availability and dispatch ----

bool QBExportManager::isExportMethodAvailable(unsigned long method)
{
    // Mail depends on the presenter, and camera roll and open-in are always offered. The
    // photo-sharing application is offered only when its URL scheme can be opened.
    switch (method) {
    case QBExportMethodMail:
        return presenter_->canSendMail();
    case QBExportMethodCameraRoll:
    case QBExportMethodOpenIn:
        return true;
    case QBExportMethodInstagram:
        return presenter_->canOpenURL("instagram://app");
    default:
        // The social services are offered once their sharers exist.
        return false;
    }
}

void QBExportManager::exportWithMethod(unsigned long method, QBRect rect)
{
    // Out-of-range methods are rejected before busy_ is touched.
    if (method >= QBExportMethodCount) {
        QBLogError("Invalid export method given: %lu", method);
        return;
    }
    // A second request while busy is dropped, not queued.
    if (busy_) {
        QBLogWarning("An export is under way; export method %lu is not started", method);
        return;
    }
    presenterRect_ = rect;
    currentExportMethod_ = method;
    // From here on, every branch must eventually call finish(), or no later export can start.
    busy_ = true;
    reported_ = false;
    switch (method) {
    case QBExportMethodFacebook: sharerPressed("Facebook"); break;
    case QBExportMethodTwitter: sharerPressed("Twitter"); break;
    case QBExportMethodTumblr: sharerPressed("Tumblr"); break;
    case QBExportMethodFlickr: sharerPressed("Flickr"); break;
    case QBExportMethodMessenger: messengerPressed(); break;
    case QBExportMethodMail: composeMailPressed(); break;
    case QBExportMethodCameraRoll: saveToCameraRollPressed(); break;
    case QBExportMethodInstagram: instagramPressed(); break;
    case QBExportMethodOpenIn: openInPressed(); break;
    default: finish(); break;
    }
}

// No sharer exists, so nothing is reported to the delegate and the export simply ends.
void QBExportManager::sharerPressed(const std::string&)
{
    QBLogError("Cannot find a related sharing service");
    finish();
}

void QBExportManager::messengerPressed()
{
    QBLogError("Cannot find a related sharing service");
    finish();
}

void QBExportManager::sharedSuccessfully(bool success)
{
    // Later calls in the same export are ignored, so the delegate hears one outcome.
    if (reported_)
        return;
    reported_ = true;
    if (delegate_)
        delegate_->exportManager(*this, currentExportMethod_, success);
}

void QBExportManager::presentExportFailedAlert()
{
    presenter_->presentAlert(QBExportLocalizedString("Failed Exporting Image"),
        QBExportLocalizedString("Image save for opening in other apps failed. Please verify that you have enough free space on the device and try again."),
        QBExportLocalizedString("OK"));
}

void QBExportManager::presented()
{
    if (delegate_)
        delegate_->exportManagerPresentedViewController(*this);
}

void QBExportManager::finish()
{
    busy_ = false;
}

bool QBExportManager::waitUntilIdle(int milliseconds)
{
    // Pumps the main loop so posted worker results can run, until busy_ clears or the time runs
    // out.
    return QBMainThread::runUntil([this] { return !busy_; }, std::chrono::milliseconds(milliseconds));
}

// ---- Metadata ----

nlohmann::json QBExportManager::portraitMetadata(nlohmann::json metadata)
{
    // A non-object becomes null, which encode treats as no metadata.
    if (!metadata.is_object())
        return nullptr;
    // The exported pixels are upright: a stored orientation must not turn them again.
    if (metadata.contains("Orientation"))
        metadata["Orientation"] = 1;
    // Example: {"Orientation":6,"{TIFF}":{"Orientation":6}} becomes 1 in both places. Orientation
    // keys that are absent are not added.
    if (auto tiff = metadata.find("{TIFF}"); tiff != metadata.end() && tiff->is_object() && tiff->contains("Orientation"))
        (*tiff)["Orientation"] = 1;
    return metadata;
}

nlohmann::json QBExportManager::metadataForPhotoLibrary(nlohmann::json metadata)
{
    // The "11" entry of the maker dictionary is removed when present. Non-object metadata comes
    // back unchanged.
    if (auto maker = metadata.is_object() ? metadata.find("{MakerApple}") : metadata.end();
        maker != metadata.end() && maker->is_object())
        maker->erase("11");
    return metadata;
}

nlohmann::json QBExportManager::imageMetadataWithPortraitOrientation()
{
    // Null when there is no delegate or the delegate gives no metadata.
    if (!delegate_)
        return nullptr;
    auto metadata = delegate_->imageMetadataForExportManager(*this);
    return metadata ? portraitMetadata(std::move(*metadata)) : nlohmann::json(nullptr);
}

QBSize QBExportManager::photoSharingSize(QBSize size)
{
    const double smaller = std::min(size.width, size.height);
    // Only the shorter side is checked, and empty or negative sizes come back unchanged so nothing
    // divides by zero. With a minimum of 1000, 500 x 300 scales by 3.333 to 1667 x 1000.
    if (smaller >= kPhotoSharingMinimalDimension || smaller <= 0)
        return size;
    const double factor = kPhotoSharingMinimalDimension / smaller;
    return {std::round(size.width * factor), std::round(size.height * factor)};
}

// ---- Exported files ----

std::optional<std::filesystem::path> QBExportManager::exportDirectoryForMethod(unsigned long method)
{
    // Each method gets its own temporary folder, kExportSubPath followed by "." and the method
    // number, created if missing. Failure gives nothing.
    auto directory = QBFileManager::pathForDirectory(std::string(kExportSubPath) + "." + std::to_string(method),
        QBBaseDirectoryTemporary);
    if (!directory || !QBFileManager::createDirectoryIfDoesNotExist(*directory))
        return std::nullopt;
    return directory;
}

void QBExportManager::removeExportedFiles()
{
    // The error_code overload makes a failed removal silent instead of throwing.
    if (auto directory = QBFileManager::pathForDirectory(kExportSubPath, QBBaseDirectoryTemporary)) {
        std::error_code ignored;
        std::filesystem::remove_all(*directory, ignored);
    }
}

void QBExportManager::removeExportedFilesOfMethod(unsigned long method)
{
    if (auto directory = QBFileManager::pathForDirectory(std::string(kExportSubPath) + "." + std::to_string(method),
            QBBaseDirectoryTemporary)) {
        std::error_code ignored;
        std::filesystem::remove_all(*directory, ignored);
    }
}

// ---- Photo library ----

void QBExportManager::saveToCameraRollPressed()
{
    // Without a delegate there is no picture, and the export ends at once.
    auto image = delegate_ ? delegate_->editedImageForExportManager(*this) : nullptr;
    if (!image) {
        QBLogError("No picture to save to the photo library");
        finish();
        return;
    }
    // Metadata, quality and name are read here on the main thread, where the delegate and settings
    // are asked. The worker only gets copies.
    const auto metadata = metadataForPhotoLibrary(imageMetadataWithPortraitOrientation());
    const double quality = QBExportSettings::currentSettings()->imageCompressionQuality();
    const std::string name = appName();
    // Forces the lazy library into existence before its shared_ptr is copied.
    photoLibrary();
    auto library = photoLibrary_;  // the worker keeps it alive even if the library is replaced meanwhile
    // The background work starts only once the presenter confirms the activity indicator is up.
    presenter_->startActivity(QBExportLocalizedString("Saving..."), [this, image, metadata, quality, name, library] {
        runInBackground<WrittenFile>(
            [image, metadata, quality, name, library] {
                WrittenFile result;
                std::string metadataError;
                auto bytes = QBExportEncoder::encode(*image, QBExportFileFormat::JPEG, quality, metadata, &metadataError);
                if (!metadataError.empty())
                    QBLogError("Image with metadata was not saved successfully: %s", metadataError.c_str());
                if (!bytes) {
                    result.error = "the picture could not be encoded";
                    return result;
                }
                // addPicture gives the saved path, or nothing with a reason in result.error.
                result.path = library->addPicture(*bytes, name, "jpg", &result.error);
                return result;
            },
            [this, library](WrittenFile written) {
                // The alert names the album folder and the reason, so the user can see where
                // saving failed.
                if (!written.path) {
                    QBLogError("Could not save to the photo library at %s: %s",
                        library->albumDirectory().c_str(), written.error.c_str());
                    track("Camera Roll", "Failed saving");
                    presenter_->presentAlert(QBExportLocalizedString("Error Saving Photo"),
                        QBFormat(QBExportLocalizedString("The picture could not be saved in the folder “%s”: %s."),
                            library->albumDirectory().c_str(), written.error.c_str()),
                        QBExportLocalizedString("OK"));
                } else {
                    track("Camera Roll", "Saved");
                    presenter_->showNotice(QBFormat(QBExportLocalizedString("Saved as “%s” in %s"),
                        written.path->filename().c_str(), library->albumDirectory().c_str()));
                }
                const bool success = written.path.has_value();
                // Reporting and finish() wait until the indicator is dismissed, so a new export
                // cannot start under it.
                presenter_->stopActivity([this, success] {
                    sharedSuccessfully(success);
                    finish();
                });
            });
    });
}

// ---- Mail ----

void QBExportManager::composeMailPressed()
{
    // Without a mail account, the export ends after the alert and nothing is reported to the
    // delegate.
    if (!presenter_->canSendMail()) {
        presenter_->presentAlert(QBExportLocalizedString("Can't send email"),
            QBExportLocalizedString("No email account is configured on this device. Please add an account to the device's settings and try again."),
            QBExportLocalizedString("OK"));
        finish();
        return;
    }
    auto image = delegate_ ? delegate_->editedImageForExportManager(*this) : nullptr;
    if (!image) {
        QBLogError("No picture to attach to a mail");
        finish();
        return;
    }
    // Removes an earlier attachment, so the folder holds only this export's file.
    removeExportedFilesOfMethod(QBExportMethodMail);
    const auto settings = QBExportSettings::currentSettings();
    const double quality = settings->imageCompressionQuality();
    const std::string fileName = appName() + ".jpg";
    QBMailMessage message;
    message.subject = settings->mailSubject();
    message.htmlBody = settings->mailBody();
    message.attachmentMimeType = "image/jpg";
    message.attachmentFileName = fileName;
    runInBackground<WrittenFile>(
        [image, quality, fileName] {
            WrittenFile result;
            // The mail attachment is encoded without metadata.
            auto bytes = QBExportEncoder::encode(*image, QBExportFileFormat::JPEG, quality, nullptr);
            auto directory = exportDirectoryForMethod(QBExportMethodMail);
            // Written atomically into the mail folder. A missing encoding or folder leaves path
            // empty, and error may then be empty too.
            if (bytes && directory && QBAtomicFile::write(*directory / fileName, *bytes, &result.error))
                result.path = *directory / fileName;
            return result;
        },
        [this, message](WrittenFile written) mutable {
            if (!written.path) {
                QBLogError("Could not write the mail attachment: %s", written.error.c_str());
                presentExportFailedAlert();
                finish();
                return;
            }
            // The handler is mutable so its own copy of the message can take the attachment path.
            message.attachment = *written.path;
            presenter_->composeMail(
                message,
                [this] {
                    presented();
                    track("Mail", "Entered");
                },
                [this](QBMailResult result) {
                    // Only Sent counts as success. A cancel or a failure reports false, and both
                    // finish the export.
                    const bool sent = result == QBMailResult::Sent;
                    sharedSuccessfully(sent);
                    track("Mail", "Left", std::string("Sent: ") + (sent ? "YES" : "NO"));
                    finish();
                });
        });
}

// ---- The photo-sharing application and open in ----

void QBExportManager::instagramPressed()
{
    track("Export", "Pressed Instagram");
    auto image = delegate_ ? delegate_->editedImageForExportManager(*this) : nullptr;
    if (!image) {
        finish();
        return;
    }
    const QBSize size = image->size();
    // If either side is below the minimum, the picture is scaled up. delegate_ is non-null here
    // because the image came from it, and it is told before and after the costly resize.
    if (size.width < kPhotoSharingMinimalDimension || size.height < kPhotoSharingMinimalDimension) {
        delegate_->willPerformMemoryIntensiveOperation(*this);
        image = image->resizeWithMinimalDimension(kPhotoSharingMinimalDimension, QBResizeQualityHigh, image->scale());
        delegate_->didPerformMemoryIntensiveOperation(*this);
    }
    // The caption travels as the open-in annotation, not inside the file.
    const nlohmann::json annotation = {{"InstagramCaption", QBExportSettings::currentSettings()->instagramShareText()}};
    // An ".igo" file with the exclusive type identifier, written without metadata.
    exportImage(image, appName() + ".igo", "com.instagram.exclusivegram", annotation, false);
}

void QBExportManager::openInPressed()
{
    track("Share", "Pressed Open In");
    auto image = delegate_ ? delegate_->editedImageForExportManager(*this) : nullptr;
    if (!image) {
        finish();
        return;
    }
    // Open-in writes a JPEG and keeps the portrait-corrected metadata.
    exportImage(image, appName() + ".jpg", "public.jpeg", nullptr, true);
}

void QBExportManager::exportImage(std::shared_ptr<QBPlatformImage> image, const std::string& fileName,
    const std::string& typeIdentifier, const nlohmann::json& annotation, bool useMetadata)
{
    if (!image) {
        finish();
        return;
    }
    // The method is captured by value, so the worker never reads the member from its own thread.
    const unsigned long method = currentExportMethod_;
    removeExportedFilesOfMethod(method);
    const nlohmann::json metadata = useMetadata ? imageMetadataWithPortraitOrientation() : nlohmann::json(nullptr);
    runInBackground<WrittenFile>(
        [image, fileName, metadata, method] {
            WrittenFile result;
            auto directory = exportDirectoryForMethod(method);
            if (!directory) {
                result.error = "no folder for exported files";
                return result;
            }
            const auto path = *directory / fileName;
            std::optional<std::vector<unsigned char>> bytes;
            // Metadata is tried first. encode already falls back to plain bytes when embedding
            // fails, so the second attempt below runs only when encoding itself failed or there
            // was no metadata.
            if (metadata.is_object() && !metadata.empty()) {
                std::string metadataError;
                bytes = QBExportEncoder::encode(*image, QBExportFileFormat::JPEG, 1.0, metadata, &metadataError);
                if (!bytes)
                    QBLogError("Source creation failed");
                else if (!metadataError.empty())
                    QBLogError("Image with metadata was not saved successfully");
            }
            if (!bytes)
                bytes = QBExportEncoder::encode(*image, QBExportFileFormat::JPEG, 1.0, nullptr);
            // Both attempts use quality 1.0, whatever the settings say.
            if (bytes && QBAtomicFile::write(path, *bytes, &result.error))
                result.path = path;
            return result;
        },
        [this, typeIdentifier, annotation](WrittenFile written) {
            if (!written.path) {
                QBLogError("Could not write the exported picture: %s", written.error.c_str());
                presentExportFailedAlert();
                finish();
                return;
            }
            presenter_->presentOpenInMenu(*written.path, typeIdentifier, annotation, presenterRect_,
                [this] { presented(); },
                [this](QBOpenInResult result) {
                    // NoApplications shows an alert and SentToApplication reports success. Any
                    // other result just finishes, with no report to the delegate.
                    if (result == QBOpenInResult::NoApplications)
                        presenter_->presentAlert(QBExportLocalizedString("No Apps Available"),
                            QBExportLocalizedString("No app that is capable of opening images has been found."), QBExportLocalizedString("OK"));
                    else if (result == QBOpenInResult::SentToApplication)
                        sharedSuccessfully(true);
                    finish();
                });
        });
}

// ---- Save As ----

void QBExportManager::saveAs()
{
    // take runs only after a destination has been chosen, so the delegate is asked for the picture
    // at that moment.
    saveWithChooser(appName() + ".jpg", [this]() -> std::optional<PictureToSave> {
        auto image = delegate_ ? delegate_->editedImageForExportManager(*this) : nullptr;
        if (!image)
            return std::nullopt;
        // make hands back the already edited image. Its metadata is portrait-corrected and
        // filtered as for the photo library.
        return PictureToSave {[image](std::string&) { return image; },
            metadataForPhotoLibrary(imageMetadataWithPortraitOrientation())};
    });
}

void QBExportManager::saveBeforeAfterAs()
{
    const auto settings = QBExportSettings::currentSettings();
    auto composer = settings->beforeAfterComposer();
    // Returns before busy_ is set, so there is nothing to finish.
    if (!composer) {
        QBLogError("No before and after picture: the export settings name no composer");
        return;
    }
    const double maximalDimension = settings->beforeAfterImageMaximalDimensionSize();
    // With the string unchanged by localization and the default name, this gives "Picture before
    // and after.jpg".
    const std::string name = QBFormat(QBExportLocalizedString("%s before and after"), appName().c_str()) + ".jpg";
    saveWithChooser(name, [this, composer, maximalDimension]() -> std::optional<PictureToSave> {
        auto before = delegate_ ? delegate_->originalImageForExportManager(*this) : nullptr;
        auto after = delegate_ ? delegate_->editedImageForExportManager(*this) : nullptr;
        if (!before || !after)
            return std::nullopt;
        // Composing a large photograph takes a while: on the worker, like the encoding.
        auto compose = [composer, before, after, maximalDimension](std::string& error) -> std::shared_ptr<QBPlatformImage> {
            // Both pictures are passed upright as RGBA, and the composer bounds the longer side by
            // maximalDimension.
            cv::Mat composed = composer->beforeAfterImage(before->uprightRGBA(), after->uprightRGBA(), maximalDimension);
            if (composed.empty()) {
                error = QBExportLocalizedString("the before and after picture could not be composed");
                return nullptr;
            }
            // An empty composition leaves its reason in error, which the save handler shows in its
            // alert.
            return std::make_shared<QBPlatformImage>(std::move(composed), QBImageAlphaLast);
        };
        // The composite carries no metadata.
        return PictureToSave {std::move(compose), nullptr};
    });
}

void QBExportManager::saveWithChooser(const std::string& suggestedName, std::function<std::optional<PictureToSave>()> take)
{
    // Shares the busy_ guard with exportWithMethod, so Save As and method exports exclude each
    // other.
    if (busy_) {
        QBLogWarning("An export is under way; Save As is not started");
        return;
    }
    busy_ = true;
    presenter_->chooseSaveDestination(suggestedName, [this, take = std::move(take)](std::optional<std::filesystem::path> chosen) {
        if (!chosen) {
            finish();
            return;
        }
        auto path = *chosen;
        // An unknown extension gets ".jpg" appended: "Holiday.tiff" becomes "Holiday.tiff.jpg" as
        // JPEG, while "Holiday.PNG" stays PNG.
        auto format = QBExportEncoder::formatForPath(path);
        if (!format) {
            path += ".jpg";
            format = QBExportFileFormat::JPEG;
        }
        // No picture is treated like a cancel: the export ends without a message.
        auto picture = take();
        if (!picture) {
            finish();
            return;
        }
        const double quality = QBExportSettings::currentSettings()->imageCompressionQuality();
        presenter_->startActivity(QBExportLocalizedString("Saving..."), [this, picture = std::move(*picture), quality, path, format] {
            runInBackground<WrittenFile>(
                [picture, quality, path, format] {
                    WrittenFile result;
                    // The picture is made on the worker. Its failure leaves path empty and the
                    // reason in result.error.
                    const auto image = picture.make(result.error);
                    if (!image)
                        return result;
                    std::string metadataError;
                    auto bytes = QBExportEncoder::encode(*image, *format, quality, picture.metadata, &metadataError);
                    if (!metadataError.empty())
                        QBLogError("Image with metadata was not saved successfully: %s", metadataError.c_str());
                    if (!bytes)
                        result.error = QBExportLocalizedString("the picture could not be encoded");
                    else if (QBAtomicFile::write(path, *bytes, &result.error, QBAtomicFile::Access::Shared))
                        result.path = path;
                    return result;
                },
                [this, path](WrittenFile written) {
                    if (written.path) {
                        presenter_->showNotice(QBFormat(QBExportLocalizedString("Saved as “%s”"), written.path->filename().c_str()));
                    } else {
                        QBLogError("Could not save %s: %s", path.c_str(), written.error.c_str());
                        presenter_->presentAlert(QBExportLocalizedString("Could Not Save"),
                            QBFormat(QBExportLocalizedString("The picture could not be saved as “%s”: %s."), path.filename().c_str(),
                                written.error.c_str()),
                            QBExportLocalizedString("OK"));
                    }
                    // finish() waits until the indicator is gone. Save As never calls
                    // sharedSuccessfully, so the delegate hears nothing.
                    presenter_->stopActivity([this] { finish(); });
                });
        });
    });
}
