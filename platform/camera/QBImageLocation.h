#pragma once
// A position in a photograph's metadata: the EXIF GPS dictionary ("{GPS}",
// Exiv2 tag names, values as QBImageMetadata reads and writes them).
#include <nlohmann/json.hpp>

#include <ctime>
#include <optional>

struct QBLocationFix {
    double latitude = 0;   // degrees, north positive
    double longitude = 0;  // degrees, east positive
    std::optional<double> altitude;  // metres above sea level
    double horizontalAccuracy = 0;   // metres
    std::optional<double> heading;   // degrees from true north
    std::time_t timestamp = 0;       // when it was measured (UTC)
};

namespace QBImageLocation {

// The metadata with the fix written into its GPS dictionary (copied, or
// started empty): date and time stamp in UTC, latitude and longitude with
// their references ("N"/"S", "E"/"W"), altitude with its reference, the
// horizontal accuracy as GPSDOP, and, when the fix has one, the true heading
// (GPSImgDirectionRef "T"). Null metadata becomes a dictionary.
nlohmann::json setImageLocation(nlohmann::json metadata, const QBLocationFix& fix);

// The position the metadata holds (south and west negative), or nothing when
// it has no GPS latitude and longitude.
std::optional<QBLocationFix> imageLocation(const nlohmann::json& metadata);

}  // namespace QBImageLocation
