/*
 * Turns a file, a photo-library pick or a camera photograph into a decoded picture for the editor.
 * Reading, decoding, encoding and fitting run as jobs on worker_, and each job returns through
 * later(), which posts to the main loop and drops the result once the importer is gone.
 * checkPick() asks the size questions, with questionOpen_ set while one is shown. pending_ counts
 * imports begun, and the failure paths here end their own with finishImport().
 */
#include "apps/Vellora/editor/VelloraImporter.h"

#include "common/QBKit/app/QBMainThread.h"
#include "common/QBKit/base/QBLogger.h"
#include "common/QBKit/device/QBDevice.h"
#include "common/QBKit/image/QBImage.h"
#include "apps/Vellora/editor/VelloraImportWorker.h"
#include "apps/Vellora/editor/VelloraPhotoFile.h"
#include "common/QBExport/QBPhotoLibrary.h"
#include "platform/image/QBImageMetadata.h"
#include "platform/image/QBPlatformImage.h"
#include "apps/Vellora/strings/VelloraStrings.h"

#include <cmath>
#include <limits>

namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

// Only NaN by NaN means the picture's own size; a size with one NaN side is not unset.
bool isUnset(QBSize size)
{
    return std::isnan(size.width) && std::isnan(size.height);
}

}  // namespace

// The device's three values, in field order: working budget, recommended maximum, absolute
// maximum.
VelloraPixelBudget VelloraPixelBudget::fromDevice()
{
    auto& device = QBDevice::currentDevice();
    return {device.downsampledImageSizeInPixels(), device.maxSafeImageSizeInPixels(),
        device.maxPossibleImageSizeInPixels()};
}

VelloraImporter::VelloraImporter(std::function<void(const VelloraAlert&)> presentAlert)
    : presentAlert_(std::move(presentAlert)),
      alive_(std::make_shared<bool>(true)),
      worker_(std::make_unique<VelloraImportWorker>())
{
}

VelloraImporter::~VelloraImporter()
{
    *alive_ = false;
    worker_.reset();
}

void VelloraImporter::later(std::function<void()> work)
{
    // A weak pointer, so a post that outlives the importer finds nothing to lock; the flag drops
    // posts once destruction has begun.
    QBMainThread::post([alive = std::weak_ptr<bool>(alive_), work = std::move(work)] {
        const auto live = alive.lock();
        if (live && *live)
            work();
    });
}

// ---- Pixel budget ----

QBSize VelloraImporter::imageMaximalSizeForSize(QBSize size, double maxPixelCount)
{
    const double product = size.width * size.height;
    // A NaN product fails this test, so NaN by NaN comes back unchanged.
    if (!(product >= 0))
        return size;
    const auto pixels = static_cast<uint64_t>(product);
    if (static_cast<double>(pixels) <= maxPixelCount)
        return size;
    // Scaling both sides by the square root keeps the aspect ratio, and flooring keeps the result
    // within the budget. For example, 6000 by 4000 (24,000,000 pixels) fitted to 12,000,000 scales
    // by about 0.7071 to 4242 by 2828, which is 11,996,376 pixels.
    const double scale = std::sqrt(maxPixelCount / static_cast<double>(pixels));
    return {std::floor(size.width * scale), std::floor(size.height * scale)};
}

VelloraPixelBudget VelloraImporter::pixelBudget() const
{
    return pixelBudgetOverride_ ? *pixelBudgetOverride_ : VelloraPixelBudget::fromDevice();
}

QBSize VelloraImporter::editingSize(QBSize pictureSize, QBSize resizeTo) const
{
    QBSize size = isUnset(resizeTo) ? pictureSize : resizeTo;
    const VelloraPixelBudget budget = pixelBudget();
    const double product = size.width * size.height;
    const double pixels = product >= 0 ? static_cast<double>(static_cast<uint64_t>(product)) : 0;
    // Take a budget of 12, 24 and 48 million pixels: 20 million comes down to 12 million, 30
    // million (a maximum-size answer) stays, and 60 million comes down to 48 million. A NaN size
    // counts as 0 pixels and is returned as it is.
    if (pixels > budget.downsampledImageSizeInPixels && pixels <= budget.maxSafeImageSizeInPixels)
        size = imageMaximalSizeForSize(size, budget.downsampledImageSizeInPixels);
    // Camera photographs and demo photos are not asked about: nothing may
    // pass the device's absolute maximum, whatever way it came in.
    if (pixels > budget.maxPossibleImageSizeInPixels)
        size = imageMaximalSizeForSize(size, budget.maxPossibleImageSizeInPixels);
    return size;
}

void VelloraImporter::checkPick(QBSize size, std::function<void(QBSize resizeTo)> load)
{
    const VelloraPixelBudget budget = pixelBudget();
    const double pixels = size.width * size.height;
    // Answer 1 loads at the picture's own size (NaN by NaN); any other answer ends the import,
    // since load is never called.
    if (pixels < double(kSmallImagePixelCount)) {
        questionOpen_ = true;
        presentAlert_({_("Small Image"),
            _("Vellora works best with images larger than 0.5 megapixels. For best results, open a larger image."),
            {_("Cancel"), _("Load Anyway")}, [this, load](int answer) {
                questionOpen_ = false;
                if (answer == 1)
                    load({NaN, NaN});
                else
                    finishImport();
            }});
        return;
    }
    // Asked only when the device allows more than the recommended maximum. Answer 1 fits to the
    // recommended maximum and answer 2 to the absolute one, using the budget captured when the
    // question was asked.
    if (pixels > budget.maxSafeImageSizeInPixels
        && budget.maxPossibleImageSizeInPixels > budget.maxSafeImageSizeInPixels) {
        questionOpen_ = true;
        presentAlert_({_("Very Large Image"),
            _("The image is larger than the recommended size for your device. Using maximal size will reduce Vellora's "
              "stability."),
            {_("Cancel"), _("Use Recommended Size"), _("Use Maximum Size")}, [this, load, size, budget](int answer) {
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
    // Fitting to the absolute maximum only shrinks a size above it. A NaN size reaches here,
    // because every comparison with NaN is false, and passes through as NaN.
    load(imageMaximalSizeForSize(size, budget.maxPossibleImageSizeInPixels));
}

// ---- Entry points ----

// A file is read and its header checked on the worker; the questions are
// asked with the header's size, and only then is the picture decoded, at the
// size the answers chose.
void VelloraImporter::importFile(const std::filesystem::path& path, std::function<void(VelloraDecodedPhoto)> decoded)
{
    // Checked before beginImport(), so an ignored file leaves pending_ unchanged.
    if (questionOpen_) {
        QBLogWarning("Ignoring %s while a question about another photograph is open", path.c_str());
        return;
    }
    beginImport();
    worker_->async([this, path, decoded = std::move(decoded)] {
        auto file = std::make_shared<VelloraPhotoFile>(VelloraReadPhotoFile(path));
        // Back on the main thread, where alerts are shown; the file is shared so that the later
        // decode job can read it.
        later([this, file, decoded] {
            if (!file->readable()) {
                showCannotOpen(file->error);
                finishImport();
                return;
            }
            checkPick(file->uprightPixelSize,
                [this, file, decoded](QBSize resizeTo) { decode(file, resizeTo, decoded); });
        });
    });
}

void VelloraImporter::decode(std::shared_ptr<VelloraPhotoFile> file, QBSize resizeTo,
    std::function<void(VelloraDecodedPhoto)> decoded)
{
    worker_->async([this, file, resizeTo, decoded = std::move(decoded)] {
        std::string error;
        auto image = VelloraDecodePhoto(*file, &error);
        later([this, file, image, error, resizeTo, decoded] {
            // A failed decode shows the decoder's message and ends the import; on success
            // `decoded` is left to end it.
            if (!image) {
                showCannotOpen(error);
                finishImport();
                return;
            }
            decoded({file, image, resizeTo});
        });
    });
}

void VelloraImporter::importPick(QBSize size, std::function<void(QBSize resizeTo)> accepted)
{
    if (questionOpen_)
        return;
    beginImport();
    checkPick(size, std::move(accepted));
}

void VelloraImporter::importOwnFile(const std::filesystem::path& path, std::function<void(VelloraDecodedPhoto)> decoded)
{
    beginImport();
    // Reading and decoding happen in one job, with no pick questions and no questionOpen_ check.
    worker_->async([this, path, decoded = std::move(decoded)] {
        auto file = std::make_shared<VelloraPhotoFile>(VelloraReadPhotoFile(path));
        std::string error;
        auto image = VelloraDecodePhoto(*file, &error);
        later([this, file, image, error, decoded] {
            if (!image) {
                showCannotOpen(error);
                finishImport();
                return;
            }
            decoded({file, image, {NaN, NaN}});
        });
    });
}

void VelloraImporter::importCapture(VelloraCapturedPhoto photo,
    std::function<void(VelloraCapturedPhoto, std::string error)> done, std::shared_ptr<QBPhotoLibrary> library,
    std::string baseName)
{
    beginImport();
    worker_->async([this, photo = std::move(photo), done = std::move(done), library = std::move(library),
                       baseName = std::move(baseName)]() mutable {
        std::string error;
        // Bytes are decoded only when no picture was given; with neither, the photo stays without
        // a picture and the error stays empty.
        if (!photo.image && !photo.bytes.empty()) {
            auto file = VelloraInspectPhotoBytes(photo.bytes);
            photo.image = VelloraDecodePhoto(file, &error);
        }
        if (photo.image && photo.keepInPhotoLibrary && library)
            keepInPhotoLibrary(photo, *library, baseName);
        // Empty bytes are filled with the picture as JPEG at quality 1.0, or stay empty when
        // encoding fails.
        if (photo.image && photo.bytes.empty())
            photo.bytes = photo.image->jpegData(1.0).value_or(std::vector<unsigned char>());
        // `done` runs on the main thread whatever happened; ending the import is left to it.
        later([photo = std::move(photo), error, done = std::move(done)]() mutable { done(std::move(photo), error); });
    });
}

// Worker. The file holds the metadata (the position among it); the bytes the
// session keeps as the original are the saved file's.
void VelloraImporter::keepInPhotoLibrary(VelloraCapturedPhoto& photo, const QBPhotoLibrary& library,
    const std::string& baseName)
{
    std::string error;
    // Camera-given bytes are saved as they are; only a picture without bytes is encoded, at
    // kCapturedPhotoQuality.
    auto encoded = photo.bytes.empty() ? photo.image->jpegData(kCapturedPhotoQuality) : std::optional(photo.bytes);
    if (encoded && photo.metadata.is_object()) {
        // Pixels encoded here are upright; a camera's own file keeps its orientation.
        const bool upright = photo.bytes.empty();
        const int width = static_cast<int>(upright ? VelloraUprightPixelSize(*photo.image).width : photo.image->pixelWidth());
        const int height =
            static_cast<int>(upright ? VelloraUprightPixelSize(*photo.image).height : photo.image->pixelHeight());
        // The size written is therefore the upright one for encoded pixels, and otherwise the raw
        // pixel size beside the file's own EXIF orientation.
        const int orientation = upright ? 1 : QBImageMetadata::exifOrientation(encoded->data(), encoded->size());
        std::string metadataError;
        // A failed embed is logged, and the untagged bytes are saved instead.
        if (auto tagged = QBImageMetadata::embed(*encoded, photo.metadata, width, height, orientation, &metadataError))
            encoded = std::move(tagged);
        else
            QBLogError("Image with metadata was not saved successfully: %s", metadataError.c_str());
    }
    if (!encoded)
        error = "the photograph could not be encoded";
    else
        photo.savedPath = library.addPicture(*encoded, baseName, "jpg", &error);
    if (!photo.savedPath) {
        QBLogError("Failed saving image: %s", error.c_str());
        // On a failed save the bytes become the picture at quality 1.0, replacing camera-given
        // bytes too, and savedPath stays empty.
        photo.bytes = photo.image->jpegData(1.0).value_or(std::vector<unsigned char>());
        return;
    }
    photo.bytes = std::move(*encoded);
}

void VelloraImporter::fit(std::shared_ptr<QBPlatformImage> image, QBSize size,
    std::function<void(std::shared_ptr<QBImage>)> fitted)
{
    worker_->async([this, image = std::move(image), size, fitted = std::move(fitted)]() mutable {
        auto picture = QBImage::createWithImage(*image, size, true);
        // The decoded photograph goes here, not on the main thread.
        image.reset();
        // An empty result counts as a failure, so `fitted` gets null.
        if (picture && picture->image.empty())
            picture.reset();
        // No import is begun or ended here; the caller holds its own.
        later([picture, fitted = std::move(fitted)] { fitted(picture); });
    });
}

// ---- Imports in progress ----

void VelloraImporter::finishImport()
{
    // Stays at zero or above, so an unmatched finish cannot leave inProgress() wrong for a later
    // import.
    if (pending_ > 0)
        --pending_;
}

void VelloraImporter::showCannotOpen(const std::string& reason)
{
    // One OK button and no callback: dismissing the alert does nothing more.
    presentAlert_({_(kVelloraCannotOpenPhotoTitle), reason, {_("OK")}, nullptr});
}
