#pragma once
// Reads a photograph for the window: decoded, upright and fitted to the
// device's texture limit, as opaque RGBA. Plain CPU work, so it runs on a
// worker; the texture is made from the result on the main thread.
//
// When the file cannot be shown, the result says why in a sentence for the
// user instead.
#include "QBKit/base/QBGeometry.h"

#include <filesystem>
#include <memory>
#include <string>

class QBImage;

struct VelloraPhotograph {
    std::filesystem::path path;
    std::string displayName;          // the file's name as the user sees it
    std::shared_ptr<QBImage> image;   // null when it cannot be shown
    QBSize originalSize;              // upright size in the file, before fitting
    std::string error;                // why not, for the user
};

// `fitSize`: the largest picture the caller can make a texture of (read the
// device's limit on the main thread and pass it in).
VelloraPhotograph VelloraLoadPhotograph(const std::filesystem::path& path, QBSize fitSize);
