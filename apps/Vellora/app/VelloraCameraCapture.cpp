/*
 * Turns a captured frame into a photograph: formats the shutter time as an EXIF date, builds
 * camera-style metadata with TIFF and Exif dictionaries, optionally adds the position, and wraps
 * the pixels as an image marked for the photo library.
 */
#include "apps/Vellora/app/VelloraCameraCapture.h"

#include "platform/image/QBPlatformImage.h"

#include <cstdio>

namespace VelloraCameraCapture {

VelloraCapturedPhoto photo(cv::Mat rgba, const std::string& cameraName, std::time_t takenAt,
    const std::optional<QBLocationFix>& location)
{
    // EXIF dates are local time, as a camera's clock shows it.
    std::tm local {};
    // The reentrant form writes into `local` and leaves shared static storage alone.
    localtime_r(&takenAt, &local);
    char when[32];
    // tm_year counts from 1900 and tm_mon from 0; the result has the form YYYY:MM:DD HH:MM:SS, 19
    // characters, well within the buffer.
    std::snprintf(when, sizeof when, "%04d:%02d:%02d %02d:%02d:%02d", local.tm_year + 1900, local.tm_mon + 1,
        local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);

    // Orientation 1 marks the frame as already upright.
    nlohmann::json metadata = {
        {"Orientation", 1},
        {"PixelWidth", rgba.cols},
        {"PixelHeight", rgba.rows},
        {"{TIFF}", {{"Model", cameraName}, {"Software", "Vellora"}, {"DateTime", when}, {"Orientation", 1}}},
        {"{Exif}", {{"DateTimeOriginal", when}, {"DateTimeDigitized", when}, {"PixelXDimension", rgba.cols},
                       {"PixelYDimension", rgba.rows}}},
    };
    if (location)
        metadata = QBImageLocation::setImageLocation(std::move(metadata), *location);

    VelloraCapturedPhoto photo;
    // The fourth channel is ignored, so the picture is treated as opaque.
    photo.image = std::make_shared<QBPlatformImage>(std::move(rgba), QBImageAlphaNoneSkipLast);
    photo.metadata = std::move(metadata);
    photo.keepInPhotoLibrary = true;
    return photo;
}

}  // namespace VelloraCameraCapture
