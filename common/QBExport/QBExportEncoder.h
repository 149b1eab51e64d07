#pragma once
// Turns an upright picture into the bytes of an exported file: JPEG or PNG,
// with the imported photograph's metadata written in (orientation 1, the
// pixel size of the picture). Plain CPU work: runs on a worker.
#include <nlohmann/json.hpp>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

class QBPlatformImage;

enum class QBExportFileFormat { JPEG, PNG };

namespace QBExportEncoder {

// The format a file name asks for by its extension (".png" → PNG, ".jpg" and
// ".jpeg" → JPEG, case-insensitive); nothing for any other extension.
std::optional<QBExportFileFormat> formatForPath(const std::filesystem::path& path);

// The encoded picture (quality 0..1, JPEG only). Null or empty metadata gives
// a file without any. When the metadata cannot be written, the picture is
// still encoded, without it, and *metadataError says why.
std::optional<std::vector<unsigned char>> encode(const QBPlatformImage& image, QBExportFileFormat format,
    double quality, const nlohmann::json& metadata, std::string* metadataError = nullptr);

}  // namespace QBExportEncoder
