/*
 * Converts between a QBLocationFix and the "{GPS}" dictionary of a JSON metadata object. Rationals
 * are written as {"type": "Rational", "value": "..."} objects and read back from either that form
 * or a plain string. Angles are stored unsigned as degree, minute and second fractions, with the
 * sign carried by a separate reference letter. Reading sums up to three fractions weighted 1, 1/60
 * and 1/3600, then applies the reference.
 */
#include "platform/camera/QBImageLocation.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <sstream>
#include <string>

namespace {

constexpr int64_t kSecondFraction = 10000;  // seconds of arc kept to 1/10000

nlohmann::json rational(const std::string& text)
{
    return {{"type", "Rational"}, {"value", text}};
}

// |degrees| as "d/1 m/1 s/10000".
nlohmann::json degreesMinutesSeconds(double degrees)
{
    // Rounding the whole angle once means a carry lands in the minutes or degrees, not in a
    // seconds value of 60. For example 12.5 gives 450000000; 12 degrees leave 18000000, which is
    // 30 minutes and 0 seconds, so the text is "12/1 30/1 0/10000".
    const auto total = static_cast<int64_t>(std::llround(std::fabs(degrees) * 3600.0 * kSecondFraction));
    const int64_t whole = total / (3600 * kSecondFraction);
    const int64_t minutes = (total % (3600 * kSecondFraction)) / (60 * kSecondFraction);
    const int64_t seconds = total % (60 * kSecondFraction);
    return rational(std::to_string(whole) + "/1 " + std::to_string(minutes) + "/1 " + std::to_string(seconds) + "/"
        + std::to_string(kSecondFraction));
}

nlohmann::json hundredths(double value)
{
    // The sign is dropped because references carry it; for example -12.3 becomes "1230/100".
    return rational(std::to_string(std::llround(std::fabs(value) * 100.0)) + "/100");
}

// The sum of "a/b c/d e/f" weighted 1, 1/60, 1/3600; nothing when malformed.
std::optional<double> readDegrees(const nlohmann::json& value)
{
    // Accepts both the wrapped {"value": ...} object and a bare string.
    const nlohmann::json* text = &value;
    if (value.is_object() && value.contains("value"))
        text = &value["value"];
    if (!text->is_string())
        return std::nullopt;
    std::istringstream stream(text->get<std::string>());
    double sum = 0;
    double weight = 1;
    std::string part;
    int parts = 0;
    // Tokens after the third are ignored. A single fraction such as "1230/100" reads as 12.3,
    // which is how altitude, GPSDOP and direction are read back.
    while (stream >> part && parts < 3) {
        long long numerator = 0;
        long long denominator = 0;
        // One malformed part or a zero denominator rejects the whole value.
        if (std::sscanf(part.c_str(), "%lld/%lld", &numerator, &denominator) != 2 || denominator == 0)
            return std::nullopt;
        sum += weight * static_cast<double>(numerator) / static_cast<double>(denominator);
        weight /= 60.0;
        ++parts;
    }
    if (parts == 0)
        return std::nullopt;
    return sum;
}

std::string referenceOf(const nlohmann::json& gps, const char* key)
{
    const auto found = gps.find(key);
    // A missing or non-string reference reads as empty, which the caller treats as north or east.
    return found != gps.end() && found->is_string() ? found->get<std::string>() : std::string();
}

}  // namespace

namespace QBImageLocation {

nlohmann::json setImageLocation(nlohmann::json metadata, const QBLocationFix& fix)
{
    if (!metadata.is_object())
        metadata = nlohmann::json::object();
    // Existing GPS entries are kept; only the keys written below are replaced.
    nlohmann::json gps = metadata.contains("{GPS}") && metadata["{GPS}"].is_object() ? metadata["{GPS}"]
                                                                                     : nlohmann::json::object();
    std::tm utc {};
    // The date and time stamps are written in UTC, not local time.
    gmtime_r(&fix.timestamp, &utc);
    char date[40];
    std::snprintf(date, sizeof date, "%04d:%02d:%02d", utc.tm_year + 1900, utc.tm_mon + 1, utc.tm_mday);
    // A version already present is left as it is.
    if (!gps.contains("GPSVersionID"))
        gps["GPSVersionID"] = {{"type", "Byte"}, {"value", "2 3 0 0"}};
    gps["GPSDateStamp"] = date;
    // The time is written as whole hours, minutes and seconds, each over 1.
    gps["GPSTimeStamp"] = rational(std::to_string(utc.tm_hour) + "/1 " + std::to_string(utc.tm_min) + "/1 "
        + std::to_string(utc.tm_sec) + "/1");
    gps["GPSLatitudeRef"] = fix.latitude < 0 ? "S" : "N";
    gps["GPSLatitude"] = degreesMinutesSeconds(fix.latitude);
    gps["GPSLongitudeRef"] = fix.longitude < 0 ? "W" : "E";
    gps["GPSLongitude"] = degreesMinutesSeconds(fix.longitude);
    if (fix.altitude) {
        // 1 marks below sea level, 0 at or above it; the magnitude goes into GPSAltitude.
        gps["GPSAltitudeRef"] = *fix.altitude < 0 ? 1 : 0;
        gps["GPSAltitude"] = hundredths(*fix.altitude);
    }
    // The horizontal accuracy in metres is written into GPSDOP, and imageLocation reads it back
    // into the same field.
    gps["GPSDOP"] = hundredths(fix.horizontalAccuracy);
    if (fix.heading) {
        gps["GPSImgDirectionRef"] = "T";
        // Normalises one turn either way into [0, 360): -90 becomes 270, 450 becomes 90.
        gps["GPSImgDirection"] = hundredths(std::fmod(*fix.heading + 360.0, 360.0));
    }
    metadata["{GPS}"] = std::move(gps);
    return metadata;
}

std::optional<QBLocationFix> imageLocation(const nlohmann::json& metadata)
{
    if (!metadata.is_object() || !metadata.contains("{GPS}") || !metadata["{GPS}"].is_object())
        return std::nullopt;
    const auto& gps = metadata["{GPS}"];
    if (!gps.contains("GPSLatitude") || !gps.contains("GPSLongitude"))
        return std::nullopt;
    const auto latitude = readDegrees(gps["GPSLatitude"]);
    const auto longitude = readDegrees(gps["GPSLongitude"]);
    if (!latitude || !longitude)
        return std::nullopt;
    QBLocationFix fix;
    fix.latitude = referenceOf(gps, "GPSLatitudeRef") == "S" ? -*latitude : *latitude;
    fix.longitude = referenceOf(gps, "GPSLongitudeRef") == "W" ? -*longitude : *longitude;
    if (gps.contains("GPSAltitude")) {
        if (const auto altitude = readDegrees(gps["GPSAltitude"])) {
            // Only the JSON number 1 marks below sea level; any other value, or none, keeps the
            // altitude positive.
            const bool below = gps.contains("GPSAltitudeRef") && gps["GPSAltitudeRef"] == 1;
            fix.altitude = below ? -*altitude : *altitude;
        }
    }
    // A malformed GPSDOP yields accuracy 0. The date and time stamps are not read back, so
    // timestamp stays 0.
    if (gps.contains("GPSDOP"))
        fix.horizontalAccuracy = readDegrees(gps["GPSDOP"]).value_or(0);
    if (gps.contains("GPSImgDirection"))
        fix.heading = readDegrees(gps["GPSImgDirection"]);
    return fix;
}

}  // namespace QBImageLocation
