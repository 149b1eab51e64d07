#pragma once
// A photograph file as the editor takes it in: its bytes and the size its
// header declares (upright, after the EXIF orientation), read without
// decoding a pixel, so that the pixel budget is applied before the costly
// decode. Decoding is a separate step. Plain CPU work: runs on a worker.
#include "common/QBKit/base/QBGeometry.h"
#include "apps/Vellora/strings/VelloraStrings.h"

#include <nlohmann/json.hpp>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

class QBPlatformImage;

// Title of the alert when a photograph cannot be opened.
inline constexpr const char* kVelloraCannotOpenPhotoTitle = N_("Cannot Open Photo");

struct VelloraPhotoFile {
    std::filesystem::path path;
    std::vector<unsigned char> bytes;
    QBSize uprightPixelSize;  // (0, 0) when the header gives none
    // The metadata as QBImageMetadata::read gives it, with "Orientation"
    // (1 where the file has none), "PixelWidth" and "PixelHeight" (as the
    // header declares them) always there; null when the header was not read.
    nlohmann::json metadata;
    std::string error;  // for the user; empty when the header was read

    bool readable() const { return error.empty(); }
};

// Reads the file and its header.
VelloraPhotoFile VelloraReadPhotoFile(const std::filesystem::path& path);
// Reads the header of bytes already in memory.
VelloraPhotoFile VelloraInspectPhotoBytes(std::vector<unsigned char> bytes);

// Decodes the bytes (refusing more pixels than the header declared); null
// with a reason for the user when they do not decode.
std::shared_ptr<QBPlatformImage> VelloraDecodePhoto(const VelloraPhotoFile& file, std::string* error);

// A decoded picture's size in pixels, upright.
QBSize VelloraUprightPixelSize(const QBPlatformImage& image);
