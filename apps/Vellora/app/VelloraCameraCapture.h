#pragma once
// A frame the camera took, made into the photograph the editor loads: the
// picture, and the metadata a camera writes (when, which camera, the size)
// with the position where one is known.
#include "apps/Vellora/editor/VelloraImporter.h"
#include "platform/camera/QBImageLocation.h"

#include <opencv2/core.hpp>

#include <ctime>
#include <optional>
#include <string>

namespace VelloraCameraCapture {

// `rgba` is the frame (RGBA, upright); `takenAt` the moment of the shutter.
// The photograph is to be kept in the photo library.
VelloraCapturedPhoto photo(cv::Mat rgba, const std::string& cameraName, std::time_t takenAt,
    const std::optional<QBLocationFix>& location);

}  // namespace VelloraCameraCapture
