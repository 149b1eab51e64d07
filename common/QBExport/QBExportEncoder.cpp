/*
 * Picks an export format from a file extension and encodes a platform image as PNG or JPEG. When
 * metadata is given, it then embeds it; if embedding fails, the plain encoding is kept.
 */
#include "common/QBExport/QBExportEncoder.h"

#include "platform/image/QBImageMetadata.h"
#include "platform/image/QBPlatformImage.h"

#include <algorithm>
#include <cctype>

namespace QBExportEncoder {

std::optional<QBExportFileFormat> formatForPath(const std::filesystem::path& path)
{
    std::string extension = path.extension().string();
    // Lower-casing first makes "Photo.JPEG" match ".jpeg". A path without an extension gives an
    // empty string and so no format.
    std::transform(extension.begin(), extension.end(), extension.begin(),
        [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (extension == ".png")
        return QBExportFileFormat::PNG;
    if (extension == ".jpg" || extension == ".jpeg")
        return QBExportFileFormat::JPEG;
    return std::nullopt;
}

std::optional<std::vector<unsigned char>> encode(const QBPlatformImage& image, QBExportFileFormat format,
    double quality, const nlohmann::json& metadata, std::string* metadataError)
{
    // Quality is clamped, so 1.7 encodes as 1.0. PNG ignores quality.
    auto encoded = format == QBExportFileFormat::PNG ? image.pngData() : image.jpegData(std::clamp(quality, 0.0, 1.0));
    if (!encoded)
        return std::nullopt;
    if (!metadata.is_object() || metadata.empty())
        return encoded;
    const QBSize size = image.size();
    std::string error;
    // The pixel size is the point size times the scale: 1000 x 750 at scale 2 is written as 2000 x
    // 1500, with orientation 1.
    auto withMetadata = QBImageMetadata::embed(*encoded, metadata, static_cast<int>(size.width * image.scale()),
        static_cast<int>(size.height * image.scale()), 1, &error);
    if (!withMetadata) {
        if (metadataError)
            *metadataError = error;
        return encoded;
    }
    return withMetadata;
}

}  // namespace QBExportEncoder
