/*
 * Runs one photograph through loading, compression and restoring, and reports the outcome in a
 * QBBatchResult. Any stage that fails fills result.error and returns at once with ok still false,
 * so only the first failure is reported. The image is saved as a PNG, stored as a compressed
 * picture group, read back from that group alone and saved as a JPEG. The last file therefore
 * shows what survives the round trip.
 */
#include "apps/Vellora/batch/QBBatchPipeline.h"

#include "common/QBKit/device/QBDevice.h"
#include "common/QBKit/image/QBCompressedImage.h"
#include "common/QBKit/image/QBImage.h"

QBBatchResult QBRunBatchPipeline(const std::filesystem::path& photograph, const std::filesystem::path& outputDirectory)
{
    QBBatchResult result;
    std::string error;
    auto picture = QBPlatformImage::imageWithContentsOfFile(photograph, &error);
    if (!picture) {
        result.error = "Cannot open " + photograph.string() + ": " + error;
        return result;
    }
    std::error_code created;
    // The error_code overload does not throw, and a directory that already exists leaves the code
    // clear.
    std::filesystem::create_directories(outputDirectory, created);
    if (created) {
        result.error = "Cannot create " + outputDirectory.string() + ": " + created.message();
        return result;
    }
    // The editor's load: upright, no alpha, fitted to the safe picture size.
    const double side = QBDevice::currentDevice().maxTextureSize();
    auto image = QBImage::createWithImage(*picture, {side, side}, true);
    if (!image || image->image.empty()) {
        result.error = "Cannot decode " + photograph.string();
        return result;
    }
    result.width = image->image.cols;
    result.height = image->image.rows;

    const auto upright = outputDirectory / "upright.png";
    const auto group = outputDirectory / "working";
    const auto restored = outputDirectory / "restored.jpg";
    // Loaded without alpha: every pixel is opaque, so no alpha stream is kept.
    auto compressed = image->compressedImageWithQuality(0.9, true);
    if (!image->writeToPath(upright, QBImageFormatPNG, 1.0) || !compressed || !compressed->storeInPath(group)) {
        result.error = "Cannot write into " + outputDirectory.string();
        return result;
    }
    auto reloaded = QBCompressedImage::compressedImageNamed(group);
    // Decoding the group reloaded from disk, rather than the in-memory compressed picture, tests
    // what was actually stored.
    auto back = QBImage::createWithCompressedImage(reloaded.get());
    if (!back || back->image.empty() || !back->writeToPath(restored, QBImageFormatJPEG, 0.9)) {
        result.error = "Cannot restore the compressed picture";
        return result;
    }
    result.written = {upright, QBCompressedImage::plistNameForPath(group), QBCompressedImage::dataNameForPath(group),
        restored};
    // Position 3 puts the alpha file after the data file and before restored.jpg.
    if (compressed->alpha)
        result.written.insert(result.written.begin() + 3, QBCompressedImage::alphaNameForPath(group));
    result.ok = true;
    return result;
}
