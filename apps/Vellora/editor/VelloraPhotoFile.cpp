/*
 * Turns a photograph file's bytes into a VelloraPhotoFile by reading only the header size and the
 * metadata, so that no pixel is decoded yet. VelloraReadPhotoFile loads the bytes from disk and
 * hands them to VelloraInspectPhotoBytes. That function fills in the upright size and the
 * metadata, or sets a user-facing error. VelloraDecodePhoto is the separate, later step: it
 * decodes only a readable file and caps the decode at the pixel count the header declared.
 */
#include "apps/Vellora/editor/VelloraPhotoFile.h"

#include "platform/image/QBImageMetadata.h"
#include "platform/image/QBPlatformImage.h"
#include "platform/storage/QBAtomicFile.h"
#include "apps/Vellora/strings/VelloraStrings.h"

namespace {

// These messages are marked with N_ and translated only where they are stored in error, through
// _().
constexpr const char* kUnreadable = N_("The file could not be read.");
constexpr const char* kNotAPicture = N_("The file is not a picture Vellora can open.");
constexpr const char* kDamaged = N_("The picture is damaged and could not be decoded.");
// No photograph file comes near this; anything larger is not one.
constexpr size_t kLargestFile = size_t(1) << 30;

// EXIF orientations 5 to 8 are the ones that turn the picture by a quarter, so width and height
// swap.
bool turnsSideways(int exifOrientation)
{
    return exifOrientation >= 5 && exifOrientation <= 8;
}

}  // namespace

VelloraPhotoFile VelloraInspectPhotoBytes(std::vector<unsigned char> bytes)
{
    VelloraPhotoFile file;
    file.bytes = std::move(bytes);
    const auto declared = QBPlatformImage::declaredPixelSize(file.bytes.data(), file.bytes.size());
    // A header that gives no size, or a zero or negative one, marks the file as not a picture;
    // metadata then stays null and uprightPixelSize stays (0, 0).
    if (!declared || declared->width <= 0 || declared->height <= 0) {
        file.error = _(kNotAPicture);
        return file;
    }
    // Exiv2 reads the metadata segments alone, not the compressed pixels.
    file.metadata = QBImageMetadata::read(file.bytes.data(), file.bytes.size());
    // When the reader gives no object, an empty one replaces it, so the value() and [] calls below
    // work on an object.
    if (!file.metadata.is_object())
        file.metadata = nlohmann::json::object();
    // Every photograph has an orientation here, 1 where the file gives none.
    const int orientation = file.metadata.value("Orientation", 1);
    // Example: a 4000 by 3000 header with orientation 6 gives an upright size of 3000 by 4000;
    // orientation 1 leaves it at 4000 by 3000.
    file.uprightPixelSize = turnsSideways(orientation) ? QBSize {double(declared->height), double(declared->width)}
                                                       : QBSize {double(declared->width), double(declared->height)};
    // The orientation and the header size are written back, so these three keys are always present
    // in metadata once the header was read.
    file.metadata["Orientation"] = orientation;
    file.metadata["PixelWidth"] = declared->width;
    file.metadata["PixelHeight"] = declared->height;
    return file;
}

VelloraPhotoFile VelloraReadPhotoFile(const std::filesystem::path& path)
{
    auto bytes = QBAtomicFile::read(path, kLargestFile);
    // When the read gives nothing, the file keeps its path but has no bytes and no metadata, only
    // the error.
    if (!bytes) {
        VelloraPhotoFile file;
        file.path = path;
        file.error = _(kUnreadable);
        return file;
    }
    // The path is set afterwards because the inspection knows only the bytes; it is set on the
    // not-a-picture result too.
    auto file = VelloraInspectPhotoBytes(std::move(*bytes));
    file.path = path;
    return file;
}

std::shared_ptr<QBPlatformImage> VelloraDecodePhoto(const VelloraPhotoFile& file, std::string* error)
{
    if (!file.readable()) {
        if (error)
            *error = file.error;
        return nullptr;
    }
    // The pixel count is the same upright or not, for example 3000 times 4000 gives 12,000,000,
    // and it is passed as the decode's ceiling.
    const double declared = file.uprightPixelSize.width * file.uprightPixelSize.height;
    auto image = QBPlatformImage::imageWithData(file.bytes.data(), file.bytes.size(), nullptr, declared);
    // A decode that returns null, or an image with no pixels, is reported to the user as damaged.
    if (!image || image->pixels().empty()) {
        if (error)
            *error = _(kDamaged);
        return nullptr;
    }
    return image;
}

QBSize VelloraUprightPixelSize(const QBPlatformImage& image)
{
    const double width = double(image.pixelWidth());
    const double height = double(image.pixelHeight());
    switch (image.orientation()) {
    case QBImageOrientationLeft:
    case QBImageOrientationRight:
    case QBImageOrientationLeftMirrored:
    case QBImageOrientationRightMirrored:
        return {height, width};
    default:
        return {width, height};
    }
}
